#pragma once

#include "impl/HttpToSorbelProtocolRequestHandler.h"

namespace http_request_processor_impl {

// GET /api/v1/messages/<message id>/comments with "cursor", "limit" and "direction": one page
// of the comments under the message, {"roomId", "parentMessageId", "messages"}.
class GetCommentsJsonRequestHandler : public HttpToSorbelProtocolRequestHandler
{
public:
    const HttpRoute &route() const override;

    client_server_protocol::Request *createRequest(
        SorbelHttpRequestContext *context, JsonResponse &reply) override;
    void prepareRequestHandler(RequestHandler *requestHandler) override;
    qint64 answerReservation() const override;
    void handleResponse(
        SorbelHttpRequestContext *context, const client_server_protocol::Response &response) override;
};

} // namespace http_request_processor_impl
