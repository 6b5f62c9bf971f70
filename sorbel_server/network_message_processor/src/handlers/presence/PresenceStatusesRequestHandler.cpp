#include "handlers/presence/PresenceStatusesRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSet.h"
#include "UserToRoomRelationEngine.h"
#include "presence/PresenceStatusManager.h"
#include "presence_status/PresenceStatusesResponse.h"

#include <QDebug>

namespace network_message_processor_impl {

PresenceStatusesRequestHandler::PresenceStatusesRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *PresenceStatusesRequestHandler::handle()
{
    Engine *engine = server()->engine();
    const User requester = engine->userEngine()->userByUserId(userId());
    if (requester.isNull()) {
        qCritical().noquote() << QStringLiteral("User not found by userId=%1.").arg(userId());
        return new client_server_protocol::PresenceStatusesResponse(m_request.requestId(), {});
    }

    FlatSet<qint64> visibleUserIds;
    if (requester.isAdmin()) {
        for (const User &user : engine->userEngine()->allUsers())
            visibleUserIds.insert(user.userId());
    } else {
        visibleUserIds = engine->userToRoomRelationEngine()->coMemberUserIdsByUserId(userId());
    }
    visibleUserIds.insert(userId());

    QMap<qint64, PresenceStatus> presenceStatuses;
    PresenceStatusManager *presenceManager = server()->presenceStatusManager();
    for (const qint64 visibleUserId : visibleUserIds) {
        if (m_request.userIds().isEmpty() || m_request.userIds().contains(visibleUserId))
            presenceStatuses.insert(visibleUserId, presenceManager->finalPresenceStatus(visibleUserId));
    }
    return new client_server_protocol::PresenceStatusesResponse(m_request.requestId(), presenceStatuses);
}

} // namespace network_message_processor_impl
