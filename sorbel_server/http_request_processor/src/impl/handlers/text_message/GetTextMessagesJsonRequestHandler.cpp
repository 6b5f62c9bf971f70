/*
 * Lists one page of a room's messages: the room comes from the path, the rest of the page request
 * from the query items, and the page that returns goes to the sender shared with the comment
 * listing.
 */
#include "impl/handlers/text_message/GetTextMessagesJsonRequestHandler.h"

#include "HttpRequest.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"
#include "impl/handlers/text_message/TextMessagePageQuery.h"
#include "impl/handlers/text_message/TextMessageRouteSupport.h"
#include "text_message/pagination/TextMessagesInRoomRequest.h"
#include "text_message/pagination/TextMessagesInRoomResponse.h"

namespace http_request_processor_impl {

const HttpRoute &GetTextMessagesJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Get, QStringLiteral("^/api/v1/rooms/\\d+/messages$"));
    return route;
}

client_server_protocol::Request *GetTextMessagesJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &)
{
    qint64 roomId = 0;
    if (!Utils::pathId(context->request(), &roomId))
        return nullptr;
    // For room 7 with "cursor=50&limit=20" the request asks for room 7, parent 0, cursor 50, at
    // most 20 messages, direction Next. Odd values do not refuse the request; they become the
    // defaults of TextMessagePageQuery.
    const TextMessagePageQuery query = TextMessagePageQuery::fromQueryItems(context->request()->queryItems());
    return new client_server_protocol::TextMessagesInRoomRequest(
        client_server_protocol::Request::nextRequestId(), roomId, query.parent, query.cursor, query.limit,
        query.direction);
}

qint64 GetTextMessagesJsonRequestHandler::answerReservation() const
{
    return TextMessageRouteSupport::listingReservation();
}

void GetTextMessagesJsonRequestHandler::prepareRequestHandler(RequestHandler *requestHandler)
{
    TextMessageRouteSupport::boundListingRead(requestHandler);
}

void GetTextMessagesJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &response)
{
    // The cast is not checked, so createRequest and this method must keep to the same request and
    // response pair.
    const auto &page = static_cast<const client_server_protocol::TextMessagesInRoomResponse &>(response);
    TextMessageRouteSupport::sendListing(context, page, TextMessageRouteSupport::Level::TopLevel);
}

} // namespace http_request_processor_impl
