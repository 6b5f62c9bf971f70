#pragma once

#include <QObject>
#include <QtGlobal>

#include <memory>

class EngineEvent;
class SorbelServer;
class UserSet;

// When the basic global permission to change passwords is withdrawn, nobody can be made to
// change their password any more: every user's forced-change flag is cleared (each through
// the user engine, so the change reaches clients as any user update does). The accounts are
// walked a slice per event-loop turn, so that however many there are no turn grows with them;
// a permission granted again stops a walk under way, and a further withdrawal starts it anew.
// Main thread only.
class CanUsersChangePasswordChangeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit CanUsersChangePasswordChangeWatcher(SorbelServer *server);
    ~CanUsersChangePasswordChangeWatcher() override;

public slots:
    void onEngineEvent(const EngineEvent &event);

private:
    void stopClearing();
    void startClearing();
    void clearForcedChanges(const UserSet &slice);

    SorbelServer *m_server = nullptr;
    // The parent of the walk under way, if any: once it is gone, the walk does nothing more.
    std::unique_ptr<QObject> m_clearing;
};
