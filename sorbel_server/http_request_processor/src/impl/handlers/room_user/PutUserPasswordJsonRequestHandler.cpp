#include "impl/handlers/room_user/PutUserPasswordJsonRequestHandler.h"

#include "HttpRequest.h"
#include "impl/JsonResponse.h"
#include "user/update/SetUserPasswordRequest.h"

namespace http_request_processor_impl {

const HttpRoute &PutUserPasswordJsonRequestHandler::route() const
{
    // No end anchor: a path that goes on after the last word is served too.
    static const HttpRoute route(HttpRequest::Put, QStringLiteral("^/api/v1/users/\\d+/password"));
    return route;
}

client_server_protocol::Request *PutUserPasswordJsonRequestHandler::createUserRequest(
    qint64 userId, const QJsonObject &body, JsonResponse &)
{
    return new client_server_protocol::SetUserPasswordRequest(
        client_server_protocol::Request::nextRequestId(), userId,
        body.value(QStringLiteral("currentPassword")).toString(),
        body.value(QStringLiteral("newPassword")).toString());
}

} // namespace http_request_processor_impl
