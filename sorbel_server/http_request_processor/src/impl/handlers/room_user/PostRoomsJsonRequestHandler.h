#pragma once

#include "impl/HttpToSorbelProtocolRequestHandler.h"

namespace http_request_processor_impl {

// POST /api/v1/rooms with {"roomType": 0, "userId": id}: opens the private room of the caller
// and that user, {"roomId"}. Public rooms (type 1) are not made here; any other type, a
// missing one or one that is not a JSON integer is refused with 400.
class PostRoomsJsonRequestHandler : public HttpToSorbelProtocolRequestHandler
{
public:
    const HttpRoute &route() const override;

    client_server_protocol::Request *createRequest(
        SorbelHttpRequestContext *context, JsonResponse &reply) override;
    void handleResponse(
        SorbelHttpRequestContext *context, const client_server_protocol::Response &response) override;
};

} // namespace http_request_processor_impl
