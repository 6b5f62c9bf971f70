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
#include "impl/PooledJsonAnswer.h"
#include "impl/SorbelHttpRequestContext.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

#include <QJsonArray>
#include <QList>

#include <utility>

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
    // The users are shared copies; their forms are written where the document is built. The
    // most a form can take: each UTF-16 unit of the names as a six-byte escape, and generous
    // room for the fixed keys.
    QList<User> snapshot;
    snapshot.reserve(users.size());
    qint64 worstCaseBytes = 256;
    for (const User &user : users) {
        snapshot.append(user);
        worstCaseBytes += 384 + 6 * qint64(user.userName().size() + user.displayName().size());
    }
    PooledJsonAnswer::send(context->response(), worstCaseBytes, [snapshot = std::move(snapshot)] {
        QJsonArray forms;
        for (const User &user : snapshot)
            forms.append(userToJsonObject(user));
        return JsonResponse(QJsonObject {{QStringLiteral("users"), forms}}).toByteArray();
    });
}

} // namespace http_request_processor_impl
