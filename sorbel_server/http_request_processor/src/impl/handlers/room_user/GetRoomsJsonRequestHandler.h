#pragma once

#include "impl/handlers/room_user/UsersToRoomsChartJsonRequestHandler.h"

namespace http_request_processor_impl {

// GET /api/v1/rooms: the rooms of the caller as the caller sees them (display name, unread
// count, its own membership flags, the newest top-level message), {"rooms": [...]}.
class GetRoomsJsonRequestHandler : public UsersToRoomsChartJsonRequestHandler
{
public:
    const HttpRoute &route() const override;

    void handleResponse(
        SorbelHttpRequestContext *context, const client_server_protocol::Response &response) override;
};

} // namespace http_request_processor_impl
