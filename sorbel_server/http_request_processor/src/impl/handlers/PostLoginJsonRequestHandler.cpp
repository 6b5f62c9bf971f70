#include "impl/handlers/PostLoginJsonRequestHandler.h"

#include "ClientType.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/SorbelUserSessionIdCookie.h"
#include "impl/Utils.h"

namespace http_request_processor_impl {

const HttpRoute &PostLoginJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Post, QStringLiteral("^/api/v1/login$"));
    return route;
}

client_server_protocol::Request *PostLoginJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &reply)
{
    const QJsonObject body = readJsonObject(context->request(), reply);
    if (!reply.isOk()) {
        return nullptr;
    }
    return new client_server_protocol::LoginRequest(client_server_protocol::Request::nextRequestId(),
        body.value(QStringLiteral("userName")).toString(), body.value(QStringLiteral("password")).toString(),
        ClientType::Web, QString(), false);
}

void PostLoginJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &response)
{
    const auto &loginResponse = static_cast<const client_server_protocol::LoginResponse &>(response);
    if (loginResponse.status() != client_server_protocol::LoginResponseStatus::Success) {
        JsonResponse(401, QStringLiteral("The username or password is invalid.")).send(context->response());
        return;
    }
    SorbelUserSessionIdCookie(loginResponse.userSessionId()).setTo(context->response());
    QJsonObject body;
    body.insert(QStringLiteral("userId"), loginResponse.userId());
    JsonResponse(body).send(context->response());
}

} // namespace http_request_processor_impl
