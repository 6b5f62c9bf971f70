/*
 * Checks the wanted status of an account and makes the protocol request for it; the base class has
 * already read the user id and the body.
 */
#include "impl/handlers/room_user/PutUserStatusJsonRequestHandler.h"

#include "HttpRequest.h"
#include "UserStatus.h"
#include "impl/JsonResponse.h"
#include "user/update/SetUserStatusRequest.h"

namespace http_request_processor_impl {

const HttpRoute &PutUserStatusJsonRequestHandler::route() const
{
    // No end anchor: a path that goes on after the last word is served too.
    static const HttpRoute route(HttpRequest::Put, QStringLiteral("^/api/v1/users/\\d+/status"));
    return route;
}

client_server_protocol::Request *PutUserStatusJsonRequestHandler::createUserRequest(
    qint64 userId, const QJsonObject &body, JsonResponse &reply)
{
    // A missing or non-integer status becomes -1, which is none of the three values. So {"status":
    // "1"} is refused like {"status": 3}, and the conversion to UserStatus::Value below only sees
    // a number that names a status.
    const int status = body.value(QStringLiteral("status")).toInt(-1);
    if (status != UserStatus::Active && status != UserStatus::Suspended
        && status != UserStatus::DeletionInProgress) {
        reply = JsonResponse::badRequest(QStringLiteral("Invalid 'userStatus' parameter"));
        return nullptr;
    }
    return new client_server_protocol::SetUserStatusRequest(
        client_server_protocol::Request::nextRequestId(), userId, UserStatus(UserStatus::Value(status)));
}

} // namespace http_request_processor_impl
