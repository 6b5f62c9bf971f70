/*
 * Lists one page of comments by turning the path and query items into the protocol's page request
 * and handing the page that comes back to TextMessageRouteSupport. The room listing uses the same
 * reservation, read bound and sender, so a change in those shared helpers reaches both routes.
 */
#include "impl/handlers/text_message/GetCommentsJsonRequestHandler.h"

#include "HttpRequest.h"
#include "SorbelServer.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"
#include "impl/handlers/text_message/TextMessagePageQuery.h"
#include "impl/handlers/text_message/TextMessageRouteSupport.h"
#include "text_message/pagination/TextMessagesInRoomRequest.h"
#include "text_message/pagination/TextMessagesInRoomResponse.h"

namespace http_request_processor_impl {

const HttpRoute &GetCommentsJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Get, QStringLiteral("^/api/v1/messages/\\d+/comments$"));
    return route;
}

client_server_protocol::Request *GetCommentsJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &)
{
    qint64 parentTextMessageId = 0;
    if (!Utils::pathId(context->request(), &parentTextMessageId))
        return nullptr;
    // The path names only the message, while the page request needs a room as well, so the room is
    // found from the parent first.
    const qint64 roomId
        = TextMessageRouteSupport::roomIdOfTextMessage(context->server()->engine(), parentTextMessageId);
    // The parent comes from the path: a "parent" item has no say here.
    const TextMessagePageQuery query = TextMessagePageQuery::fromQueryItems(context->request()->queryItems());
    return new client_server_protocol::TextMessagesInRoomRequest(
        client_server_protocol::Request::nextRequestId(), roomId, parentTextMessageId, query.cursor,
        query.limit, query.direction);
}

qint64 GetCommentsJsonRequestHandler::answerReservation() const
{
    return TextMessageRouteSupport::listingReservation();
}

void GetCommentsJsonRequestHandler::prepareRequestHandler(RequestHandler *requestHandler)
{
    TextMessageRouteSupport::boundListingRead(requestHandler);
}

void GetCommentsJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &response)
{
    // The cast is not checked: it relies on the response answering the TextMessagesInRoomRequest
    // that createRequest built.
    const auto &page = static_cast<const client_server_protocol::TextMessagesInRoomResponse &>(response);
    // The level tells the shared sender which of the two listings to write.
    TextMessageRouteSupport::sendListing(context, page, TextMessageRouteSupport::Level::Comments);
}

} // namespace http_request_processor_impl
