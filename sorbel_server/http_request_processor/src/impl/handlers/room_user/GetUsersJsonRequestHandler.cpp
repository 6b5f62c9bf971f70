/*
 * Turns the user ids of the caller's chart into the users listing. handleResponse hands them to
 * UserListingSlices, which sends the reply itself, so nothing may be sent here after it.
 */
#include "impl/handlers/room_user/GetUsersJsonRequestHandler.h"

#include "HttpRequest.h"
#include "SorbelServer.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/handlers/room_user/UserListingSlices.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

namespace http_request_processor_impl {

const HttpRoute &GetUsersJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Get, QStringLiteral("^/api/v1/users$"));
    return route;
}

void GetUsersJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &response)
{
    const auto &chartResponse
        = static_cast<const client_server_protocol::UsersToRoomsChartResponse &>(response);
    // The first slice is read inside this call, and a list that fits in it is also handed on for
    // sending here. Later slices work from the listing's own copy of the ids.
    UserListingSlices::start(
        context->response(), context->server()->engine(), chartResponse.chart().userIdToLastModifiedPairs());
}

} // namespace http_request_processor_impl
