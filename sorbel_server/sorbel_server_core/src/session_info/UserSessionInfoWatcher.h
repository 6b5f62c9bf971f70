#pragma once

#include <QByteArray>
#include <QObject>
#include <QtGlobal>

class SorbelServer;
class TcpConnection;
class UserSession;

// Keeps a user's own clients informed about the user's sessions, so that each device can list
// the others: a session's creation, each change of its description (a connection bound after
// login, the last connection gone) and its end go to the connections of the same user as
// UserSessionCreatedEvent, UserSessionInfoChangedEvent and UserSessionDeletedEvent.
//
// Each notice runs on a later event-loop turn, from values copied when the pool announced the
// change; a session that has gone by then is not described. Main thread only.
class UserSessionInfoWatcher : public QObject
{
    Q_OBJECT

public:
    // A child of the server; follows the server's session pool and connection pool, which must
    // exist.
    explicit UserSessionInfoWatcher(SorbelServer *server);

private slots:
    void onUserSessionCreated(const QByteArray &userSessionId);
    void onUserSessionInfoChanged(const QByteArray &userSessionId);
    void onUserSessionDeleted(qint64 userId, const QByteArray &userSessionIdHash);

private:
    void scheduleUserSessionCreated(UserSession *session);
    void scheduleUserSessionInfoChanged(const QByteArray &userSessionId);
    void scheduleUserSessionDeleted(UserSession *session);

    SorbelServer *m_server = nullptr;
};
