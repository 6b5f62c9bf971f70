#pragma once

#include "impl/HttpToSorbelProtocolRequestHandler.h"

namespace http_request_processor_impl {

// POST /api/v1/rooms/<room id>/messages with {"content": text}: a plain-text message of the
// caller at the top level of the room. Answers the empty reply; the new id is not returned.
class PostTextMessageToRoomJsonRequestHandler : public HttpToSorbelProtocolRequestHandler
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
