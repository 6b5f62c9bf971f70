#include "engine_events/UsersIntercomPermissionsChangeWatcher.h"

#include "Engine.h"
#include "RoomDeletedEngineEvent.h"
#include "RoomPermissions.h"
#include "ServerPropertyChangedEngineEvent.h"
#include "SorbelServer.h"
#include "UserToRoomRelationCreatedEngineEvent.h"
#include "UserToRoomRelationDeletedEngineEvent.h"
#include "UserToRoomRelationUpdatedEngineEvent.h"
#include "engine_events/UserIntercomSummaryFilter.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QList>

namespace {

// Items 12 to 16 of the room permissions: use intercom, listen, talk, watch and stream video.
bool haveSameIntercomItems(const RoomPermissions &a, const RoomPermissions &b)
{
    for (int index = 12; index <= 16; ++index) {
        if (a.item(index) != b.item(index))
            return false;
    }
    return true;
}

bool namesRoom(const UserIntercomSummary &summary, qint64 roomId)
{
    return summary.roomIdsToReceiveAudioFrom().contains(roomId)
        || summary.roomIdsToStreamAudioTo().contains(roomId)
        || summary.roomIdsToReceiveCameraFrom().contains(roomId)
        || summary.roomIdsToStreamCameraTo().contains(roomId);
}

} // namespace

UsersIntercomPermissionsChangeWatcher::UsersIntercomPermissionsChangeWatcher(SorbelServer *server)
    : QObject(server)
    , m_server(server)
{
    connect(m_server->engine(), &Engine::engineEvent, this,
        &UsersIntercomPermissionsChangeWatcher::onEngineEvent);
}

void UsersIntercomPermissionsChangeWatcher::onEngineEvent(const EngineEvent &event)
{
    switch (event.type().value()) {
    case EngineEventType::UserToRoomRelationCreatedEngineEvent:
        refreshUserIntercomSummariesOfUser(
            static_cast<const UserToRoomRelationCreatedEngineEvent &>(event).userId());
        break;
    case EngineEventType::UserToRoomRelationUpdatedEngineEvent:
        refreshUserIntercomSummariesOfUser(
            static_cast<const UserToRoomRelationUpdatedEngineEvent &>(event).userId());
        break;
    case EngineEventType::UserToRoomRelationDeletedEngineEvent:
        // A removed member must not go on talking into, or listening to, the room. Only his own
        // rights changed: the sessions of the others are left alone, so that emptying a room of
        // the whole organisation checks each member's sessions once, not every session once
        // per member.
        refreshUserIntercomSummariesOfUser(
            static_cast<const UserToRoomRelationDeletedEngineEvent &>(event).userId());
        break;
    case EngineEventType::RoomDeletedEngineEvent: {
        // Its members were checked as they left; a session that still names the room is
        // checked too (one whose summary names no room has nothing to lose).
        const qint64 roomId = static_cast<const RoomDeletedEngineEvent &>(event).roomId();
        for (UserSession *session : m_server->userSessionPool()->userSessionsWithIntercom()) {
            if (namesRoom(session->userIntercomSummary(), roomId))
                refreshUserIntercomSummary(session);
        }
        break;
    }
    case EngineEventType::ServerPropertyChangedEngineEvent: {
        const auto &changed = static_cast<const ServerPropertyChangedEngineEvent &>(event);
        if (haveSameIntercomItems(changed.serverProperty().toBasicPublicRoomPermissions(),
                changed.oldServerProperty().toBasicPublicRoomPermissions())
            && haveSameIntercomItems(changed.serverProperty().toBasicPrivateRoomPermissions(),
                changed.oldServerProperty().toBasicPrivateRoomPermissions()))
            return;
        for (UserSession *session : m_server->userSessionPool()->userSessionsWithIntercom())
            refreshUserIntercomSummary(session);
        break;
    }
    default:
        break;
    }
}

void UsersIntercomPermissionsChangeWatcher::refreshUserIntercomSummariesOfUser(qint64 userId)
{
    for (UserSession *session : m_server->userSessionPool()->userSessionsByUserId(userId))
        refreshUserIntercomSummary(session);
}

void UsersIntercomPermissionsChangeWatcher::refreshUserIntercomSummary(UserSession *session)
{
    ++m_checkedSummaryCount;
    const UserIntercomSummary filtered
        = filterUserIntercomSummaryByPermissions(m_server->engine(), session->userIntercomSummary());
    if (filtered != session->userIntercomSummary())
        session->setUserIntercomSummary(filtered);
}
