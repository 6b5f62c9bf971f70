#pragma once

#include "LoginThrottleSettings.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class SorbelServer;

namespace login_throttle_impl {
struct LoginThrottleTables;
}

// Slows down password guessing on every way a password is checked (the frame protocol's login,
// the web login, Basic credentials on the REST routes), without letting anyone lock other users
// out and without holding anything for the guesser.
//
// Failures are counted per (user name, peer address) and, for guessing across accounts, per
// peer address, each within a window. Once a count passes its limit, further attempts it covers
// are refused at once as failures, unchecked, until a delay has passed; each further failure
// doubles the delay up to a ceiling of at most 30 s. A name's failures from one address never
// delay that name from another address; a name that logged in from an address in the last
// hours is not delayed by that address's count, so one misconfigured client does not lock out
// the others of an office behind one address. A correct password clears its (name, address)
// count and takes that name's failures out of the address's count, so the address's count
// holds only the guesses of names that never got in: the typos of an office's users do not
// add up against the others. IPv6 peers count by their /64 network (PeerKey).
//
// It also bounds the logins under way: one per connection, and a set number per address.
//
// Every table is bounded; the least recently used entries give way. One throttle per server,
// made on first use as a child of the server with the server's settings. Main thread only.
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

    // The server's throttle, made with the server's settings on first use.
    static LoginThrottle *of(SorbelServer *server);
    // Replaces the server's throttle by a fresh one with these settings (tests shorten the delays).
    static LoginThrottle *install(SorbelServer *server, const Settings &settings, Clock clock = {});

    const Settings &settings() const { return m_settings; }

    // Milliseconds until an attempt for the name from the address is checked again; 0 when it
    // is checked now. An empty name looks at the address only; a null address at nothing.
    qint64 delayMillis(const QString &userName, const QHostAddress &peer) const;
    // A failed attempt (unknown name or wrong password) for the name from the address. An
    // empty name counts for the address only; a null address is not counted.
    void recordFailure(const QString &userName, const QHostAddress &peer);
    // A correct password: the name's failures from the address are forgotten, in the
    // address's count as well (which ends the address's delay once it is below its limit),
    // and the name passes the address's count for a while.
    void recordSuccess(const QString &userName, const QHostAddress &peer);

    enum class Admission {
        Admitted,
        // The connection has a login under way.
        ConnectionBusy,
        // The address has the most logins under way.
        AddressBusy,
    };
    // A login about to start on the connection (empty for one without) from the address. An
    // admitted login is released once it has been answered.
    Admission admitLogin(const QString &connectionId, const QHostAddress &peer);
    void releaseLogin(const QString &connectionId, const QHostAddress &peer);

    // What the tables hold, the failures recorded so far (attempts that were checked and
    // failed), and the most logins under way at once so far.
    qsizetype entryCount() const;
    qint64 recordedFailureCount() const { return m_recordedFailureCount; }
    int pendingLoginCount() const { return m_pendingLoginCount; }
    int peakPendingLoginCount() const { return m_peakPendingLoginCount; }

private:
    qint64 now() const;
    void warnDelayed(const QHostAddress &peer, qint64 delay);

    Settings m_settings;
    Clock m_clock;
    std::unique_ptr<login_throttle_impl::LoginThrottleTables> m_tables;
    QSet<QString> m_pendingConnections;
    qint64 m_recordedFailureCount = 0;
    int m_pendingLoginCount = 0;
    int m_peakPendingLoginCount = 0;
};
