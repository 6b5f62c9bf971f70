#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>
#include <list>

class SorbelServer;

// How hard the login throttle is: failures within the window, per user name and per peer
// address, before delays start; the first delay and its ceiling; the most entries kept.
struct LoginThrottleSettings
{
    int maxFailuresPerUserName = 5;
    int maxFailuresPerPeer = 20;
    qint64 windowMillis = 15 * 60 * 1000;
    qint64 firstDelayMillis = 1000;
    qint64 maxDelayMillis = 60 * 1000;
    qsizetype capacity = 100000;
};

// Slows down password guessing on every way a password is checked (the frame protocol's login,
// the web login, Basic credentials on the REST routes). Failed logins are counted per user name
// and per peer address within a window; once a name or an address has failed too often, further
// attempts for it are answered as failures without a password check until a delay has passed,
// and each further failure doubles the delay up to a ceiling. A correct password after the delay
// works as before and clears its name's count. Callers hold their answer for the delay (they
// never sleep), so the main thread and every other user go on.
//
// The counters are bounded: the least recently failed entries give way beyond the capacity.
// One throttle per server, made on first use as a child of the server. Main thread only.
class LoginThrottle : public QObject
{
    Q_OBJECT

public:
    using Settings = LoginThrottleSettings;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    // Without a clock a monotonic system clock is read.
    explicit LoginThrottle(
        const Settings &settings = Settings(), Clock clock = {}, QObject *parent = nullptr);
    ~LoginThrottle() override;

    // The server's throttle, made with the default settings on first use.
    static LoginThrottle *of(SorbelServer *server);
    // Replaces the server's throttle by a fresh one with these settings (tests shorten the delays).
    static LoginThrottle *install(SorbelServer *server, const Settings &settings, Clock clock = {});

    const Settings &settings() const { return m_settings; }

    // Milliseconds until attempts for the name or from the address are checked again; 0 when
    // they are checked now. An empty name or a null address is not looked at.
    qint64 delayMillis(const QString &userName, const QHostAddress &peer) const;
    // A failed attempt (unknown name or wrong password) for the name from the address; an
    // empty name or a null address is not counted.
    void recordFailure(const QString &userName, const QHostAddress &peer);
    // A correct password: the name's failures are forgotten. The address keeps its count.
    void recordSuccess(const QString &userName);

    qsizetype entryCount() const { return m_entries.size(); }

private:
    struct Entry
    {
        int failures = 0;
        qint64 windowStartMillis = 0;
        qint64 lockedUntilMillis = 0;
        std::list<QString>::iterator recency;
    };

    static QString userNameKey(const QString &userName);
    static QString peerKey(const QHostAddress &peer);
    qint64 remainingMillis(const QString &key, qint64 now) const;
    void countFailure(const QString &key, int maxFailures, qint64 now);
    qint64 now() const;

    Settings m_settings;
    Clock m_clock;
    QHash<QString, Entry> m_entries;
    // Keys, the most recently failed first.
    std::list<QString> m_recency;
};
