#pragma once

#include <QObject>

class EngineEvent;
class SorbelServer;

// When the basic global permission to change passwords is withdrawn, nobody can be made to
// change their password any more: every user's forced-change flag is cleared (each through
// the user engine, so the change reaches clients as any user update does). Main thread only.
class CanUsersChangePasswordChangeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit CanUsersChangePasswordChangeWatcher(SorbelServer *server);

public slots:
    void onEngineEvent(const EngineEvent &event);

private:
    SorbelServer *m_server = nullptr;
};
