#pragma once

#include "impl/HttpToSorbelProtocolRequestHandler.h"

namespace http_request_processor_impl {

// POST /api/v1/users/<user id>/messages with {"content": text}: a plain-text message into the
// private room of the caller and that user, which must exist already (400 "Private Room not
// found" otherwise, before the body is read). Answers the empty reply.
class PostTextMessageToUserJsonRequestHandler : public HttpToSorbelProtocolRequestHandler
{
public:
    const HttpRoute &route() const override;
    JsonResponse checkBeforeBody(SorbelHttpRequestContext *context, qint64 userId) const override;

    client_server_protocol::Request *createRequest(
        SorbelHttpRequestContext *context, JsonResponse &reply) override;
    void handleResponse(
        SorbelHttpRequestContext *context, const client_server_protocol::Response &response) override;
};

} // namespace http_request_processor_impl
