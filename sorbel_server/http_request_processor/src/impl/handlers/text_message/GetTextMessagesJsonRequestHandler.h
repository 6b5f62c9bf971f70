#pragma once

#include "impl/HttpToSorbelProtocolRequestHandler.h"

namespace http_request_processor_impl {

// GET /api/v1/rooms/<room id>/messages with the page items of TextMessagePageQuery: one page
// of the top-level messages of the room, {"roomId", "messages"}. Comments are never listed.
class GetTextMessagesJsonRequestHandler : public HttpToSorbelProtocolRequestHandler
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
