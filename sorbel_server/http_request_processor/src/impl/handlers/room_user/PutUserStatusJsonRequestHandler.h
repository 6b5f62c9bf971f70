#pragma once

#include "impl/HttpToSorbelProtocolRequestHandler.h"

namespace http_request_processor_impl {

// PUT /api/v1/users/<user id>/status with {"status": 0, 1 or 2} (Active, Suspended,
// DeletionInProgress); any other value is refused with 400 and nothing is asked. Answers the
// empty reply.
class PutUserStatusJsonRequestHandler : public HttpToSorbelProtocolRequestHandler
{
public:
    const HttpRoute &route() const override;

    client_server_protocol::Request *createRequest(
        SorbelHttpRequestContext *context, JsonResponse &reply) override;
    void handleResponse(
        SorbelHttpRequestContext *context, const client_server_protocol::Response &response) override;
};

} // namespace http_request_processor_impl
