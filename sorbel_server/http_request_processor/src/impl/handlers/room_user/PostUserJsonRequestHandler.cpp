/*
 * Translates a JSON body into a protocol request for a new account and sends the created user back
 * as JSON. createRequest stops with null when the body cannot be read, leaving the error in reply;
 * handleResponse writes the user from the protocol's response, not from the body.
 */
#include "impl/handlers/room_user/PostUserJsonRequestHandler.h"

#include "HttpRequest.h"
#include "UserProperties.h"
#include "impl/JsonForms.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"
#include "user/create/CreateUserRequest.h"
#include "user/create/CreateUserResponse.h"

namespace http_request_processor_impl {

const HttpRoute &PostUserJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Post, QStringLiteral("^/api/v1/users$"));
    return route;
}

client_server_protocol::Request *PostUserJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &reply)
{
    const QJsonObject body = readJsonObject(context->request(), reply);
    if (!reply.isOk())
        return nullptr;
    // toString gives an empty string for a missing or non-string value, so {"userName": 5} goes on
    // as an empty name with an empty password; neither is refused here.
    return new client_server_protocol::CreateUserRequest(client_server_protocol::Request::nextRequestId(),
        body.value(QStringLiteral("userName")).toString(), body.value(QStringLiteral("password")).toString(),
        UserProperties());
}

void PostUserJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &response)
{
    const auto &created = static_cast<const client_server_protocol::CreateUserResponse &>(response);
    JsonResponse(QJsonObject {{QStringLiteral("createdUser"), userToJsonObject(created.createdUser())}})
        .send(context->response());
}

} // namespace http_request_processor_impl
