#pragma once

#include "impl/HttpToSorbelProtocolRequestHandler.h"

namespace http_request_processor_impl {

// POST /api/v1/messages/<message id>/comments with {"content": text}: a plain-text comment of
// the caller under the message, in its room (room 0 when the message does not exist, which
// the permission check or the text-message handler refuses). Answers the empty reply.
class PostCommentJsonRequestHandler : public HttpToSorbelProtocolRequestHandler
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
