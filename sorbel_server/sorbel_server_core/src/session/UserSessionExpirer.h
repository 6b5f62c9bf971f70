#pragma once

#include "session/UserSessionExpiryQueue.h"

#include <QtGlobal>

#include <optional>

class UserSession;

// Ends a session that its client has stopped using: the session is deleted (later) once the
// expiry time-out of its client type has passed since its last activity. Web and mobile
// sessions expire; desktop and unknown client types never do by time. The deadline is an entry
// of the thread's expiry queue, not a timer of its own: many sessions wait for their devices.
// Owned by its session. Main thread only.
class UserSessionExpirer
{
public:
    // Reads the time-out from the session's server settings and starts counting from now.
    explicit UserSessionExpirer(UserSession *session);
    ~UserSessionExpirer();
    UserSessionExpirer(const UserSessionExpirer &) = delete;
    UserSessionExpirer &operator=(const UserSessionExpirer &) = delete;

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
    bool isCounting() const { return m_entry.has_value(); }
    // Milliseconds until the deadline (0 once it has passed), -1 when not counting.
    qint64 remainingMillis() const;

private:
    friend class UserSessionExpiryQueue;

    // The deadline comes that many milliseconds from now, in place of the one set before.
    void expireIn(qint64 millis);
    void onExpireTimeout();

    UserSession *m_session = nullptr;
    qint64 m_lastActivityUtcMillis = 0;
    qint64 m_expireTimeoutInMillis = -1;
    // The entry in the thread's expiry queue while counting.
    std::optional<UserSessionExpiryQueue::Deadlines::iterator> m_entry;
};
