#pragma once

#include <QObject>

class EngineEvent;
class SorbelServer;
class UserSession;

// Takes rooms out of the intercom summaries of logged-in sessions as soon as their users lose
// the intercom permission there: the sessions of a user whose membership was created or
// changed, and every session when a membership or a room was deleted or an intercom item of
// the basic public or private room permissions changed. Summaries only
// shrink here; rooms come back with the client's next summary. Main thread only.
class UsersIntercomPermissionsChangeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit UsersIntercomPermissionsChangeWatcher(SorbelServer *server);

public slots:
    void onEngineEvent(const EngineEvent &event);

private:
    void refreshUserIntercomSummary(UserSession *session);
    void refreshUserIntercomSummariesOfUser(qint64 userId);

    SorbelServer *m_server = nullptr;
};
