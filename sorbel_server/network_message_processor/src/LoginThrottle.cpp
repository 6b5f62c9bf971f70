/*
 * Keeps failure counts per address and per name with address, and turns them into delays. A caller
 * asks delayMillis before checking a password and reports the outcome through recordFailure or
 * recordSuccess; admitLogin and releaseLogin bracket the login itself. The two counts are linked:
 * a pair remembers how many of its failures lie in the address's current window, so that a success
 * can take exactly those out again. Times come from now(), and the tables live behind m_tables.
 */
#include "LoginThrottle.h"

#include "SorbelServer.h"
#include "impl/LoginThrottleTables.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QRandomGenerator>

namespace {

using login_throttle_impl::FailureCount;
using login_throttle_impl::LoginThrottleKey;

// The name part 0 marks a key for the address alone; keys with a name have an odd hash and cannot
// equal it.
LoginThrottleKey addressKey(const QHostAddress &peer)
{
    return LoginThrottleKey {PeerKey(peer), 0};
}

// The delay a count has started; 0 once it has passed.
qint64 remainingMillis(const FailureCount *count, qint64 now)
{
    return count == nullptr ? 0 : qMax<qint64>(0, count->delayedUntilMillis - now);
}

// The window starts with its first failure and is not moved by later ones. A new window resets the
// count but leaves a running delay alone. With a limit of 5, a first delay of 1000 and a ceiling
// of 5000, failures 5 to 8 give 1000, 2000, 4000 and 5000.
void countFailure(FailureCount &count, int maxFailures, const LoginThrottleSettings &settings, qint64 now)
{
    if (count.failures == 0 || now - count.windowStartMillis >= settings.windowMillis) {
        count.failures = 0;
        count.windowStartMillis = now;
    }
    ++count.failures;
    if (count.failures < maxFailures)
        return;
    // The delay doubles with every failure past the limit, up to the ceiling.
    const qint64 ceiling
        = qBound<qint64>(0, settings.maxDelayMillis, LoginThrottleSettings::LongestDelayMillis);
    // Reaching the limit exactly means no doubling. The loop stops once the ceiling is reached, so
    // the delay cannot overflow; with a first delay of 0 it would not get there, and the cap of 40
    // ends it.
    const int doublings = qMin(count.failures - maxFailures, 40);
    qint64 delay = qMax<qint64>(0, settings.firstDelayMillis);
    for (int i = 0; i < doublings && delay < ceiling; ++i)
        delay *= 2;
    count.delayedUntilMillis = now + qMin(delay, ceiling);
}

} // namespace

LoginThrottle::LoginThrottle(const Settings &settings, Clock clock, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(std::move(clock))
    , m_tables(
          std::make_unique<login_throttle_impl::LoginThrottleTables>(settings.maxUserNameAndAddressEntries,
              settings.maxAddressEntries, settings.maxRecentSuccessEntries))
{
    // A random seed for each throttle makes the hashes of names unpredictable from outside.
    m_tables->nameHashSeed = QRandomGenerator::system()->generate64();
}

// Defined here because the header only declares LoginThrottleTables, and unique_ptr needs the full
// type to delete it.
LoginThrottle::~LoginThrottle() = default;

LoginThrottle *LoginThrottle::of(SorbelServer *server)
{
    if (server == nullptr)
        return nullptr;
    auto *throttle = server->findChild<LoginThrottle *>(QString(), Qt::FindDirectChildrenOnly);
    return throttle != nullptr ? throttle
                               : new LoginThrottle(server->config().loginThrottleSettings, {}, server);
}

LoginThrottle *LoginThrottle::install(SorbelServer *server, const Settings &settings, Clock clock)
{
    // The old throttle goes first, so that of() cannot find it beside the new one. Pointers
    // obtained from of() earlier are invalid afterwards.
    delete server->findChild<LoginThrottle *>(QString(), Qt::FindDirectChildrenOnly);
    return new LoginThrottle(settings, std::move(clock), server);
}

namespace {

LoginThrottleKey userNameAndAddressKey(const QString &userName, const QHostAddress &peer, quint64 seed)
{
    LoginThrottleKey key = addressKey(peer);
    // Names differing in case count together: a lookup that ignores case must not multiply
    // the guesses.
    key.nameHash = quint64(qHash(userName.toLower(), size_t(seed))) | 1;
    return key;
}

} // namespace

qint64 LoginThrottle::delayMillis(const QString &userName, const QHostAddress &peer) const
{
    if (peer.isNull())
        return 0;
    const qint64 at = now();
    const LoginThrottleKey address = addressKey(peer);
    qint64 delay = remainingMillis(m_tables->addressFailures.peek(address), at);
    if (userName.isEmpty())
        return delay;
    const LoginThrottleKey pair = userNameAndAddressKey(userName, peer, m_tables->nameHashSeed);
    if (delay > 0) {
        // A name that logged in from this address lately is not held up by the others' guesses.
        const qint64 *succeeded = m_tables->recentSuccesses.peek(pair);
        if (succeeded != nullptr && at - *succeeded < m_settings.recentSuccessMillis)
            delay = 0;
    }
    // A recent success lifts the address's delay only; the name's own delay still applies, and the
    // longer of the two counts.
    return qMax(delay, remainingMillis(m_tables->userNameAndAddressFailures.peek(pair), at));
}

void LoginThrottle::recordFailure(const QString &userName, const QHostAddress &peer)
{
    if (peer.isNull())
        return;
    ++m_recordedFailureCount;
    const qint64 at = now();
    FailureCount &address = m_tables->addressFailures.obtain(addressKey(peer));
    countFailure(address, m_settings.maxFailuresPerAddress, m_settings, at);
    qint64 delay = remainingMillis(&address, at);
    if (!userName.isEmpty()) {
        FailureCount &pair = m_tables->userNameAndAddressFailures.obtain(
            userNameAndAddressKey(userName, peer, m_tables->nameHashSeed));
        countFailure(pair, m_settings.maxFailuresPerUserNameAndAddress, m_settings, at);
        delay = qMax(delay, remainingMillis(&pair, at));
        // The pair's share refers to one address window. If that window has restarted, the share
        // does too: after three failures in the old window, the next one makes it 1, not 4.
        // Otherwise a success would subtract failures the address no longer counts.
        if (pair.addressWindowStartMillis != address.windowStartMillis) {
            pair.addressWindowStartMillis = address.windowStartMillis;
            pair.failuresInAddressCount = 0;
        }
        ++pair.failuresInAddressCount;
    }
    if (delay > 0)
        warnDelayed(peer, delay);
}

void LoginThrottle::recordSuccess(const QString &userName, const QHostAddress &peer)
{
    if (peer.isNull() || userName.isEmpty())
        return;
    const LoginThrottleKey pair = userNameAndAddressKey(userName, peer, m_tables->nameHashSeed);
    if (const FailureCount *failures = m_tables->userNameAndAddressFailures.peek(pair)) {
        // The name's typos were not guesses: the address's count keeps only the failures of
        // names that never got in, and lets the address through again once they are few.
        FailureCount *address = m_tables->addressFailures.peek(addressKey(peer));
        // Subtract only within the same window. With 12 failures at the address, 3 of them by this
        // name, 9 remain; a limit of 10 would then end the delay, a limit of 9 would not.
        if (address != nullptr && address->windowStartMillis == failures->addressWindowStartMillis) {
            address->failures = qMax(0, address->failures - failures->failuresInAddressCount);
            if (address->failures < m_settings.maxFailuresPerAddress)
                address->delayedUntilMillis = 0;
        }
        // Removed last, since failures points into this entry.
        m_tables->userNameAndAddressFailures.remove(pair);
    }
    m_tables->recentSuccesses.obtain(pair) = now();
}

LoginThrottle::Admission LoginThrottle::admitLogin(const QString &connectionId, const QHostAddress &peer)
{
    // Checked before anything is counted, so a refused login leaves no trace and must not be
    // released.
    if (!connectionId.isEmpty() && m_pendingConnections.contains(connectionId))
        return Admission::ConnectionBusy;
    if (!peer.isNull()) {
        // The access creates a count of 0 for a new address. With a limit of 0 the login is
        // refused at once, and the fresh entry is removed again.
        int &pending = m_tables->pendingLogins[addressKey(peer)];
        if (pending >= m_settings.maxPendingLoginsPerAddress) {
            if (pending == 0)
                m_tables->pendingLogins.remove(addressKey(peer));
            return Admission::AddressBusy;
        }
        ++pending;
    }
    if (!connectionId.isEmpty())
        m_pendingConnections.insert(connectionId);
    m_peakPendingLoginCount = qMax(m_peakPendingLoginCount, ++m_pendingLoginCount);
    return Admission::Admitted;
}

void LoginThrottle::releaseLogin(const QString &connectionId, const QHostAddress &peer)
{
    if (!connectionId.isEmpty())
        m_pendingConnections.remove(connectionId);
    if (!peer.isNull()) {
        const auto found = m_tables->pendingLogins.find(addressKey(peer));
        // An address is dropped with its last login, so the table holds just those with logins
        // under way.
        if (found != m_tables->pendingLogins.end() && --found.value() <= 0)
            m_tables->pendingLogins.erase(found);
    }
    m_pendingLoginCount = qMax(0, m_pendingLoginCount - 1);
}

qsizetype LoginThrottle::entryCount() const
{
    return m_tables->userNameAndAddressFailures.size() + m_tables->addressFailures.size()
        + m_tables->recentSuccesses.size() + m_tables->lastWarnings.size() + m_tables->pendingLogins.size();
}

qint64 LoginThrottle::now() const
{
    if (m_clock)
        return m_clock();
    // Shared by all throttles without a clock of their own, and started by the first reading,
    // which is therefore about 0.
    static QElapsedTimer monotonic;
    if (!monotonic.isValid())
        monotonic.start();
    return monotonic.elapsed();
}

void LoginThrottle::warnDelayed(const QHostAddress &peer, qint64 delay)
{
    // Once per address and minute at most: a guesser's flood does not flood the log.
    static constexpr qint64 WarningIntervalMillis = 60000;
    qint64 &lastWarning = m_tables->lastWarnings.obtain(addressKey(peer));
    const qint64 at = now();
    if (lastWarning != 0 && at - lastWarning < WarningIntervalMillis)
        return;
    // 0 stands for "not warned yet", so a warning at time 0 is stored as 1.
    lastWarning = at == 0 ? 1 : at;
    qWarning().noquote().nospace() << "Repeated failed logins from " << peer.toString()
                                   << "; attempts are refused for " << delay << " ms";
}
