#include "impl/handlers/room_user/PutUserAdminRoleJsonRequestHandler.h"

#include "HttpRequest.h"
#include "impl/JsonResponse.h"
#include "user/update/SetUserAdminRoleRequest.h"

namespace http_request_processor_impl {

const HttpRoute &PutUserAdminRoleJsonRequestHandler::route() const
{
    // No end anchor: a path that goes on after the last word is served too.
    static const HttpRoute route(HttpRequest::Put, QStringLiteral("^/api/v1/users/\\d+/admin-role"));
    return route;
}

client_server_protocol::Request *PutUserAdminRoleJsonRequestHandler::createUserRequest(
    qint64 userId, const QJsonObject &body, JsonResponse &)
{
    return new client_server_protocol::SetUserAdminRoleRequest(
        client_server_protocol::Request::nextRequestId(), userId,
        body.value(QStringLiteral("isAdmin")).toBool(false));
}

} // namespace http_request_processor_impl
