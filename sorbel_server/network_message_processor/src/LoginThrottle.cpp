#include "LoginThrottle.h"

#include "SorbelServer.h"

#include <QElapsedTimer>

LoginThrottle::LoginThrottle(const Settings &settings, Clock clock, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(std::move(clock))
{ }

LoginThrottle::~LoginThrottle() = default;

LoginThrottle *LoginThrottle::of(SorbelServer *server)
{
    if (server == nullptr)
        return nullptr;
    auto *throttle = server->findChild<LoginThrottle *>(QString(), Qt::FindDirectChildrenOnly);
    return throttle != nullptr ? throttle : new LoginThrottle(Settings(), {}, server);
}

LoginThrottle *LoginThrottle::install(SorbelServer *server, const Settings &settings, Clock clock)
{
    delete server->findChild<LoginThrottle *>(QString(), Qt::FindDirectChildrenOnly);
    return new LoginThrottle(settings, std::move(clock), server);
}

qint64 LoginThrottle::delayMillis(const QString &userName, const QHostAddress &peer) const
{
    const qint64 at = now();
    qint64 delay = 0;
    if (!userName.isEmpty())
        delay = remainingMillis(userNameKey(userName), at);
    if (!peer.isNull())
        delay = qMax(delay, remainingMillis(peerKey(peer), at));
    return delay;
}

void LoginThrottle::recordFailure(const QString &userName, const QHostAddress &peer)
{
    const qint64 at = now();
    if (!userName.isEmpty())
        countFailure(userNameKey(userName), m_settings.maxFailuresPerUserName, at);
    if (!peer.isNull())
        countFailure(peerKey(peer), m_settings.maxFailuresPerPeer, at);
}

void LoginThrottle::recordSuccess(const QString &userName)
{
    const auto it = m_entries.find(userNameKey(userName));
    if (it == m_entries.end())
        return;
    m_recency.erase(it->recency);
    m_entries.erase(it);
}

QString LoginThrottle::userNameKey(const QString &userName)
{
    // Names differing in case count together: a lookup that ignores case must not multiply
    // the guesses.
    return QStringLiteral("n:") + userName.toLower();
}

QString LoginThrottle::peerKey(const QHostAddress &peer)
{
    bool isIpv4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&isIpv4);
    return QStringLiteral("p:") + (isIpv4 ? QHostAddress(ipv4).toString() : peer.toString());
}

qint64 LoginThrottle::remainingMillis(const QString &key, qint64 now) const
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend())
        return 0;
    return qMax<qint64>(0, it->lockedUntilMillis - now);
}

void LoginThrottle::countFailure(const QString &key, int maxFailures, qint64 now)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        if (m_entries.size() >= m_settings.capacity && !m_recency.empty()) {
            m_entries.remove(m_recency.back());
            m_recency.pop_back();
        }
        m_recency.push_front(key);
        it = m_entries.insert(key, Entry());
        it->recency = m_recency.begin();
        it->windowStartMillis = now;
    } else {
        m_recency.splice(m_recency.begin(), m_recency, it->recency);
    }
    Entry &entry = *it;
    if (now - entry.windowStartMillis >= m_settings.windowMillis) {
        entry.failures = 0;
        entry.windowStartMillis = now;
    }
    ++entry.failures;
    if (entry.failures < maxFailures)
        return;
    // The delay doubles with every failure past the limit, up to the ceiling.
    const int doublings = qMin(entry.failures - maxFailures, 40);
    qint64 delay = m_settings.firstDelayMillis;
    for (int i = 0; i < doublings && delay < m_settings.maxDelayMillis; ++i)
        delay *= 2;
    entry.lockedUntilMillis = now + qMin(delay, m_settings.maxDelayMillis);
}

qint64 LoginThrottle::now() const
{
    if (m_clock)
        return m_clock();
    static QElapsedTimer monotonic;
    if (!monotonic.isValid())
        monotonic.start();
    return monotonic.elapsed();
}
