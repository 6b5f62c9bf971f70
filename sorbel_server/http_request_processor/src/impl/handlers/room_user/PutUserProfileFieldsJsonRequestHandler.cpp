#include "impl/handlers/room_user/PutUserProfileFieldsJsonRequestHandler.h"

#include "HttpRequest.h"
#include "UserProperties.h"
#include "impl/JsonForms.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"
#include "user/update/SetUserProfileFieldsRequest.h"

namespace http_request_processor_impl {

const HttpRoute &PutUserProfileFieldsJsonRequestHandler::route() const
{
    // No end anchor: a path that goes on after the last word is served too.
    static const HttpRoute route(HttpRequest::Put, QStringLiteral("^/api/v1/users/\\d+/profile-fields"));
    return route;
}

client_server_protocol::Request *PutUserProfileFieldsJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &reply)
{
    qint64 userId = 0;
    if (!Utils::pathId(context->request(), &userId))
        return nullptr;
    const QJsonObject body = readJsonObject(context->request(), reply);
    if (!reply.isOk())
        return nullptr;
    return new client_server_protocol::SetUserProfileFieldsRequest(
        client_server_protocol::Request::nextRequestId(), userId, userPropertiesFromJsonObject(body));
}

void PutUserProfileFieldsJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &)
{
    JsonResponse().send(context->response());
}

} // namespace http_request_processor_impl
