#include "engine_events/CanUsersChangePasswordChangeWatcher.h"

#include "Engine.h"
#include "GlobalPermissions.h"
#include "ServerPropertyChangedEngineEvent.h"
#include "SorbelServer.h"
#include "UserEngine.h"
#include "UserSet.h"

#include <QDateTime>

CanUsersChangePasswordChangeWatcher::CanUsersChangePasswordChangeWatcher(SorbelServer *server)
    : QObject(server)
    , m_server(server)
{
    connect(m_server->engine(), &Engine::engineEvent, this, &CanUsersChangePasswordChangeWatcher::onEngineEvent);
}

void CanUsersChangePasswordChangeWatcher::onEngineEvent(const EngineEvent &event)
{
    if (event.type() != EngineEventType::ServerPropertyChangedEngineEvent)
        return;
    const auto &changed = static_cast<const ServerPropertyChangedEngineEvent &>(event);
    const PermissionState newState = changed.serverProperty().toBasicGlobalPermissions().m_canChangePassword;
    const PermissionState oldState = changed.oldServerProperty().toBasicGlobalPermissions().m_canChangePassword;
    if (newState == oldState || newState != PermissionState::Denied)
        return;

    UserEngine *userEngine = m_server->engine()->userEngine();
    // A copy: each update changes the stored users while the loop runs.
    const UserSet users = userEngine->allUsers();
    for (const User &user : users) {
        if (!user.properties().m_isUserForcedToChangeItsPassword)
            continue;
        User updated = user;
        UserProperties properties = user.properties();
        properties.m_isUserForcedToChangeItsPassword = false;
        updated.setProperties(properties);
        updated.setLastModifiedUtcMillis(QDateTime::currentMSecsSinceEpoch());
        userEngine->updateUser(updated);
    }
}
