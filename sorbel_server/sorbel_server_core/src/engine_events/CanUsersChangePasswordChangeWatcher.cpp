/*
 * Waits for an engine event in which the basic permission to change passwords moves from one state
 * to another, and on a move to Denied clears the forced-change flag of the users who carry it.
 * Control passes from the event slot through stopping and starting a walk to the slice callback,
 * which updates users through the user engine. The object in m_clearing is both the parent of the
 * current walk and its identity: the callbacks compare it with the pointer they captured before
 * they act.
 */
#include "engine_events/CanUsersChangePasswordChangeWatcher.h"

#include "Engine.h"
#include "GlobalPermissions.h"
#include "ServerPropertyChangedEngineEvent.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "UserEngine.h"
#include "UserSet.h"
#include "UserSliceWalk.h"

#include <QDateTime>

CanUsersChangePasswordChangeWatcher::CanUsersChangePasswordChangeWatcher(SorbelServer *server)
    : QObject(server)
    , m_server(server)
{
    connect(
        m_server->engine(), &Engine::engineEvent, this, &CanUsersChangePasswordChangeWatcher::onEngineEvent);
}

CanUsersChangePasswordChangeWatcher::~CanUsersChangePasswordChangeWatcher() = default;

void CanUsersChangePasswordChangeWatcher::onEngineEvent(const EngineEvent &event)
{
    if (event.type() != EngineEventType::ServerPropertyChangedEngineEvent)
        return;
    const auto &changed = static_cast<const ServerPropertyChangedEngineEvent &>(event);
    const PermissionState newState = changed.serverProperty().toBasicGlobalPermissions().m_canChangePassword;
    const PermissionState oldState
        = changed.oldServerProperty().toBasicGlobalPermissions().m_canChangePassword;
    if (newState == oldState)
        return;
    // Stopping comes first for every new state. It also leaves m_clearing empty, so that the
    // assignment in startClearing never destroys the parent of an older walk on the spot, perhaps
    // within that walk's own turn.
    stopClearing();
    if (newState == PermissionState::Denied)
        startClearing();
}

void CanUsersChangePasswordChangeWatcher::stopClearing()
{
    // Deleted later: this may run within a turn of the walk.
    if (m_clearing)
        m_clearing.release()->deleteLater();
}

void CanUsersChangePasswordChangeWatcher::startClearing()
{
    m_clearing = std::make_unique<QObject>();
    QObject *clearing = m_clearing.get();
    UserSliceWalk::start(
        m_server->engine(), clearing,
        [this, clearing](const UserSet &slice) {
            // A walk stopped since its slice was asked for leaves the users as they are.
            if (m_clearing.get() == clearing)
                clearForcedChanges(slice);
        },
        [this, clearing](UserSliceWalk::Outcome) {
            // The end of an older walk must not release the parent of a newer one. release() gives
            // up ownership, so only the event loop deletes the object.
            if (m_clearing.get() == clearing)
                m_clearing.release()->deleteLater();
        });
}

void CanUsersChangePasswordChangeWatcher::clearForcedChanges(const UserSet &slice)
{
    // The withdrawal may have been rolled back with its turn since.
    if (m_server->engine()->serverPropertyEngine()->basicGlobalPermissions().m_canChangePassword
        != PermissionState::Denied)
        return;
    UserEngine *userEngine = m_server->engine()->userEngine();
    for (const User &user : slice) {
        // Users without the flag are skipped, so they get neither an update nor a new modification
        // time.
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
