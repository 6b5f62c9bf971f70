#include "impl/handlers/room_user/PutUserProfileFieldsJsonRequestHandler.h"

#include "HttpRequest.h"
#include "UserProperties.h"
#include "impl/JsonForms.h"
#include "impl/JsonResponse.h"
#include "user/update/SetUserProfileFieldsRequest.h"

namespace http_request_processor_impl {

const HttpRoute &PutUserProfileFieldsJsonRequestHandler::route() const
{
    // No end anchor: a path that goes on after the last word is served too.
    static const HttpRoute route(HttpRequest::Put, QStringLiteral("^/api/v1/users/\\d+/profile-fields"));
    return route;
}

client_server_protocol::Request *PutUserProfileFieldsJsonRequestHandler::createUserRequest(
    qint64 userId, const QJsonObject &body, JsonResponse &)
{
    return new client_server_protocol::SetUserProfileFieldsRequest(
        client_server_protocol::Request::nextRequestId(), userId, userPropertiesFromJsonObject(body));
}

} // namespace http_request_processor_impl
