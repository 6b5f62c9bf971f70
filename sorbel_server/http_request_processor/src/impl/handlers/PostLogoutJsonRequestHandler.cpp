/*
 * Sends a logout request that is given only a request id, no session or user, and answers with a
 * default JsonResponse whatever the response holds. Nothing is read from the HTTP request here.
 */
#include "impl/handlers/PostLogoutJsonRequestHandler.h"

#include "handshake_login_logout/LogoutRequest.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"

namespace http_request_processor_impl {

const HttpRoute &PostLogoutJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Post, QStringLiteral("^/api/v1/logout$"));
    return route;
}

client_server_protocol::Request *PostLogoutJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *, JsonResponse &)
{
    return new client_server_protocol::LogoutRequest(client_server_protocol::Request::nextRequestId());
}

void PostLogoutJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &)
{
    JsonResponse().send(context->response());
}

} // namespace http_request_processor_impl
