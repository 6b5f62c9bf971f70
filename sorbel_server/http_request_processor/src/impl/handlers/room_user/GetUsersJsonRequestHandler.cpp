#include "impl/handlers/room_user/GetUsersJsonRequestHandler.h"

#include "Engine.h"
#include "FlatSet.h"
#include "HttpRequest.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSet.h"
#include "impl/JsonForms.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

#include <QJsonArray>

namespace http_request_processor_impl {

const HttpRoute &GetUsersJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Get, QStringLiteral("^/api/v1/users$"));
    return route;
}

void GetUsersJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &response)
{
    const auto &chartResponse
        = static_cast<const client_server_protocol::UsersToRoomsChartResponse &>(response);
    const UserSet users = context->server()->engine()->userEngine()->usersByUserIds(
        FlatSet<qint64>(chartResponse.chart().userIdToLastModifiedPairs().keys()));
    QJsonArray forms;
    for (const User &user : users)
        forms.append(userToJsonObject(user));
    JsonResponse(QJsonObject {{QStringLiteral("users"), forms}}).send(context->response());
}

} // namespace http_request_processor_impl
