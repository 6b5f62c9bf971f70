#pragma once

#include "impl/handlers/room_user/UsersToRoomsChartJsonRequestHandler.h"

namespace http_request_processor_impl {

// GET /api/v1/users: the users the caller knows (every user for an administrator; otherwise
// the caller, the members of its rooms and the senders in them), {"users": [...]}, the users
// taken a slice per turn (UserListingSlices).
class GetUsersJsonRequestHandler : public UsersToRoomsChartJsonRequestHandler
{
public:
    const HttpRoute &route() const override;

    void handleResponse(
        SorbelHttpRequestContext *context, const client_server_protocol::Response &response) override;
};

} // namespace http_request_processor_impl
