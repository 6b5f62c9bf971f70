#pragma once

#include "impl/HttpToSorbelProtocolRequestHandler.h"

#include <QJsonObject>

namespace http_request_processor_impl {

// The base of the PUT routes that change one side of an account, /api/v1/users/<user id>/...:
// reads the user id from the path and the JSON body, has the route make its request from them,
// and answers the empty reply once the request is done.
class PutUserJsonRequestHandler : public HttpToSorbelProtocolRequestHandler
{
public:
    client_server_protocol::Request *createRequest(
        SorbelHttpRequestContext *context, JsonResponse &reply) final;
    void handleResponse(
        SorbelHttpRequestContext *context, const client_server_protocol::Response &response) final;

protected:
    // The request of the route for that user and body; null with an error in reply to refuse.
    virtual client_server_protocol::Request *createUserRequest(
        qint64 userId, const QJsonObject &body, JsonResponse &reply)
        = 0;
};

} // namespace http_request_processor_impl
