#pragma once

#include <QObject>
#include <QtGlobal>

class EngineEvent;
class SorbelServer;
class UserSession;

// Takes rooms out of the intercom summaries of logged-in sessions as soon as their users lose
// the intercom permission there: the sessions of a user whose membership was created, changed
// or deleted, the sessions that name a deleted room, and every session when an intercom item of
// the basic public or private room permissions changed. Summaries only
// shrink here; rooms come back with the client's next summary. Main thread only.
class UsersIntercomPermissionsChangeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit UsersIntercomPermissionsChangeWatcher(SorbelServer *server);

    // How many times a session's summary was checked against its user's rights.
    qint64 checkedSummaryCount() const { return m_checkedSummaryCount; }

public slots:
    void onEngineEvent(const EngineEvent &event);

private:
    void refreshUserIntercomSummary(UserSession *session);
    void refreshUserIntercomSummariesOfUser(qint64 userId);

    SorbelServer *m_server = nullptr;
    qint64 m_checkedSummaryCount = 0;
};
