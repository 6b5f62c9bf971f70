#pragma once

#include "impl/HttpToSorbelProtocolRequestHandler.h"

namespace http_request_processor_impl {

// GET /api/v1/push-notification/<text message id>: what a phone shows for the push of a text
// message of one of the caller's rooms: {"payload": {type, serverId, roomId, textMessageId,
// senderUserId, recipientUserId, title, body}}. Kept while the web API is switched off.
class GetPushNotificationPayloadJsonRequestHandler : public HttpToSorbelProtocolRequestHandler
{
public:
    const HttpRoute &route() const override;
    bool isPartOfWebApi() const override { return false; }
    client_server_protocol::Request *createRequest(
        SorbelHttpRequestContext *context, JsonResponse &reply) override;
    void handleResponse(
        SorbelHttpRequestContext *context, const client_server_protocol::Response &response) override;
};

} // namespace http_request_processor_impl
