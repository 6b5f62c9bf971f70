/*
 * Runs a login that arrives over HTTP through the protocol's own login handler. handleRequest()
 * builds the request, obtains the handler, gives it the peer address and starts a routine with it.
 * handleResponse() turns the outcome into the HTTP answer: a session cookie and the user id, or a
 * refusal.
 */
#include "impl/handlers/PostLoginJsonRequestHandler.h"

#include "ClientType.h"
#include "HttpRequest.h"
#include "handlers/handshake_login/LoginRequestHandler.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "impl/HttpToSorbelProtocolRequestRoutine.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/SorbelUserSessionIdCookie.h"
#include "impl/Utils.h"

#include <QTcpSocket>

#include <memory>

namespace http_request_processor_impl {

const HttpRoute &PostLoginJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Post, QStringLiteral("^/api/v1/login$"));
    return route;
}

void PostLoginJsonRequestHandler::handleRequest(SorbelHttpRequestContext *context)
{
    JsonResponse reply;
    // Owned here, so each way out of this method frees the request. When createRequest() returns
    // null, it has left the reason in reply.
    const std::unique_ptr<client_server_protocol::Request> request(createRequest(context, reply));
    if (request == nullptr) {
        reply.send(context->response());
        return;
    }
    RequestHandler *requestHandler = Utils::tryCreateSorbelRequestHandler(context, request.get());
    auto *loginHandler = qobject_cast<network_message_processor_impl::LoginRequestHandler *>(requestHandler);
    // qobject_cast gives null both for no handler and for one of another class; the delete frees
    // the second and does nothing for the first.
    if (loginHandler == nullptr) {
        delete requestHandler;
        JsonResponse::internalServerError(
            QStringLiteral("Cannot create RequestHandler for ") + request->type().name())
            .send(context->response());
        return;
    }
    const QTcpSocket *socket = context->request() != nullptr ? context->request()->socket() : nullptr;
    // Has to be set before the routine runs the handler, which otherwise would work without the
    // address. With no request or socket at hand it gets a null address.
    loginHandler->setPeerAddress(socket != nullptr ? socket->peerAddress() : QHostAddress());
    // The routine is a child of the context and deletes itself once it has answered.
    auto *routine = new HttpToSorbelProtocolRequestRoutine(this, context);
    routine->runProtocolHandler(loginHandler);
}

client_server_protocol::Request *PostLoginJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &reply)
{
    const QJsonObject body = readJsonObject(context->request(), reply);
    if (!reply.isOk()) {
        return nullptr;
    }
    // A missing or non-string value reads as an empty string, so {"userName": 5} still becomes a
    // request, with both fields empty, and is left to the login handler to judge.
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
    // The cookie has to be on the response before send() gives the answer out.
    SorbelUserSessionIdCookie(loginResponse.userSessionId()).setTo(context->response());
    QJsonObject body;
    body.insert(QStringLiteral("userId"), loginResponse.userId());
    JsonResponse(body).send(context->response());
}

} // namespace http_request_processor_impl
