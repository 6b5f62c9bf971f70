/*
 * Turns the caller's chart into the rooms listing. handleResponse only starts the work:
 * RoomListingSlices gathers the entries in later event-loop turns and sends the reply itself, so
 * nothing is sent here.
 */
#include "impl/handlers/room_user/GetRoomsJsonRequestHandler.h"

#include "HttpRequest.h"
#include "SorbelServer.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/handlers/room_user/RoomListingSlices.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

namespace http_request_processor_impl {

const HttpRoute &GetRoomsJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Get, QStringLiteral("^/api/v1/rooms$"));
    return route;
}

void GetRoomsJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &response)
{
    const auto &chartResponse
        = static_cast<const client_server_protocol::UsersToRoomsChartResponse &>(response);
    // The listing gets the response, engine and user id rather than the context, and copies the
    // chart, because its first slice runs after this call has returned.
    RoomListingSlices::start(
        context->response(), context->server()->engine(), context->userId(), chartResponse.chart());
}

} // namespace http_request_processor_impl
