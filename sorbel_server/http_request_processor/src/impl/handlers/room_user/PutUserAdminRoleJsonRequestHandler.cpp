#include "impl/handlers/room_user/PutUserAdminRoleJsonRequestHandler.h"

#include "HttpRequest.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"
#include "user/update/SetUserAdminRoleRequest.h"

namespace http_request_processor_impl {

const HttpRoute &PutUserAdminRoleJsonRequestHandler::route() const
{
    // No end anchor: a path that goes on after the last word is served too.
    static const HttpRoute route(HttpRequest::Put, QStringLiteral("^/api/v1/users/\\d+/admin-role"));
    return route;
}

client_server_protocol::Request *PutUserAdminRoleJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &reply)
{
    qint64 userId = 0;
    if (!Utils::pathId(context->request(), &userId))
        return nullptr;
    const QJsonObject body = readJsonObject(context->request(), reply);
    if (!reply.isOk())
        return nullptr;
    return new client_server_protocol::SetUserAdminRoleRequest(
        client_server_protocol::Request::nextRequestId(), userId,
        body.value(QStringLiteral("isAdmin")).toBool(false));
}

void PutUserAdminRoleJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &)
{
    JsonResponse().send(context->response());
}

} // namespace http_request_processor_impl
