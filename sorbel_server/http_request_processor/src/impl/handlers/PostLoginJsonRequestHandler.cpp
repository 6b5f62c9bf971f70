#include "impl/handlers/PostLoginJsonRequestHandler.h"

#include "ClientType.h"
#include "HttpRequest.h"
#include "LoginThrottle.h"
#include "NetworkMessageProcessor.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/SorbelUserSessionIdCookie.h"
#include "impl/Utils.h"

#include <QTcpSocket>

namespace http_request_processor_impl {

namespace {

LoginThrottle *loginThrottle(SorbelHttpRequestContext *context)
{
    NetworkMessageProcessor *processor = context->networkMessageProcessor();
    return processor != nullptr ? LoginThrottle::of(processor->server()) : nullptr;
}

QHostAddress peerAddress(SorbelHttpRequestContext *context)
{
    const HttpRequest *request = context->request();
    const QTcpSocket *socket = request != nullptr ? request->socket() : nullptr;
    return socket != nullptr ? socket->peerAddress() : QHostAddress();
}

} // namespace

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
    // The login itself throttles by user name; the peer's address is known here only. An
    // address that failed too often is refused at once, unchecked.
    LoginThrottle *throttle = loginThrottle(context);
    if (throttle != nullptr && throttle->delayMillis(QString(), peerAddress(context)) > 0) {
        reply = JsonResponse(401, QStringLiteral("The username or password is invalid."));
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
    using client_server_protocol::LoginResponseStatus;
    const LoginResponseStatus status = loginResponse.status();
    LoginThrottle *throttle = loginThrottle(context);
    if (throttle != nullptr
        && (status == LoginResponseStatus::NoSuchUserError
            || status == LoginResponseStatus::InvalidPasswordError
            || status == LoginResponseStatus::DirectoryServerInvalidCredentialsError)) {
        throttle->recordFailure(QString(), peerAddress(context));
    }
    if (status != LoginResponseStatus::Success) {
        JsonResponse(401, QStringLiteral("The username or password is invalid.")).send(context->response());
        return;
    }
    SorbelUserSessionIdCookie(loginResponse.userSessionId()).setTo(context->response());
    QJsonObject body;
    body.insert(QStringLiteral("userId"), loginResponse.userId());
    JsonResponse(body).send(context->response());
}

} // namespace http_request_processor_impl
