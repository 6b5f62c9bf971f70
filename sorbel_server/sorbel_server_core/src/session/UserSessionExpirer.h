#pragma once

#include <QObject>
#include <QtGlobal>

class GreenTimer;
class UserSession;

// Ends a session that its client has stopped using: the session is deleted (later) once the
// expiry time-out of its client type has passed since its last activity. Web and mobile
// sessions expire; desktop and unknown client types never do by time and have no timer.
// A child of its session. Main thread only.
class UserSessionExpirer : public QObject
{
    Q_OBJECT

public:
    // Reads the time-out from the session's server settings and starts counting from now.
    explicit UserSessionExpirer(UserSession *session);

    // The session was used: the last activity becomes now and the full time-out counts again.
    void touch();
    // Counts from an earlier last activity (UTC milliseconds), as a session restored from a
    // snapshot does: the time-out ends that long after it, at once when that has passed. A
    // time in the future counts as now.
    void startFrom(qint64 lastActivityUtcMillis);

    // UTC milliseconds.
    qint64 lastActivityUtcMillis() const { return m_lastActivityUtcMillis; }
    // -1 for a session that never expires by time.
    qint64 expireTimeoutInMillis() const { return m_expireTimeoutInMillis; }
    bool isCounting() const;

private slots:
    void onExpireTimeout();

private:
    UserSession *m_session = nullptr;
    qint64 m_lastActivityUtcMillis = 0;
    qint64 m_expireTimeoutInMillis = -1;
    GreenTimer *m_timer = nullptr;
};
