#include "diagnostics/PeerLogLimiter.h"

#include <QDebug>
#include <QTimer>

#include <climits>

PeerLogLimiter::PeerLogLimiter(QObject *parent)
    : PeerLogLimiter(
        Policy {DefaultExactLines, DefaultIntervalMillis, DefaultMaxEntries, LeftOut::Summarised}, parent)
{ }

PeerLogLimiter::PeerLogLimiter(const Policy &policy, QObject *parent)
    : QObject(parent)
    , m_policy(policy)
    , m_entries(policy.maxEntries)
{
    m_monotonic.start();
    m_clock = [this] { return m_monotonic.elapsed(); };
    // A child, so that it moves with the limiter to another thread.
    m_flushTimer = new QTimer(this);
    connect(m_flushTimer, &QTimer::timeout, this, &PeerLogLimiter::flushExpired);
    m_flushTimer->start(int(qBound(qint64(1), m_policy.intervalMillis, qint64(INT_MAX))));
}

PeerLogLimiter::~PeerLogLimiter()
{
    flushAll();
}

void PeerLogLimiter::setClock(const std::function<qint64()> &clock)
{
    const std::lock_guard lock(m_mutex);
    m_clock = clock;
}

int PeerLogLimiter::trackedCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.size();
}

qint64 PeerLogLimiter::visits() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.visits() + m_walkVisits;
}

qint64 PeerLogLimiter::evictions() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.evictions();
}

bool PeerLogLimiter::admit(const PeerKey &peer, const QString &kind)
{
    const std::lock_guard lock(m_mutex);
    const qint64 now = m_clock();
    const Key key {peer, kind};
    bool isNew = false;
    bool isFullOfCurrentPeers = false;
    Entry *entry = &m_entries.obtain(
        key, Entry {now, now},
        [&](const Key &oldKey, Entry &old) {
            if (now - old.windowStart >= m_policy.intervalMillis) {
                // Its interval has ended: its summary is due anyway.
                logSummary(oldKey, &old);
            } else if (old.suppressed > 0) {
                // A peer left out already is counted once.
                leaveOut(old.suppressed, old.isLeftOut ? 0 : 1, now);
            }
            isFullOfCurrentPeers = now - old.lastUse < m_policy.intervalMillis;
        },
        &isNew);
    if (isFullOfCurrentPeers) {
        // Every entry was in use within the interval: the newcomer has no room for exact lines
        // in this interval; what else it sends is counted on its entry.
        entry->logged = m_policy.exactLines;
        entry->isLeftOut = true;
        leaveOut(1, 1, now);
        return false;
    }
    if (!isNew && now - entry->windowStart >= m_policy.intervalMillis) {
        logSummary(key, entry);
        *entry = Entry {now, now};
    }
    entry->lastUse = now;
    if (entry->logged < m_policy.exactLines) {
        ++entry->logged;
        return true;
    }
    if (m_policy.leftOut == LeftOut::Summarised) {
        ++entry->suppressed;
    }
    return false;
}

void PeerLogLimiter::logSummary(const Key &key, Entry *entry) const
{
    if (entry->suppressed == 0) {
        return;
    }
    qWarning().noquote().nospace() << entry->suppressed << " more lines \"" << key.kind << "\" about peer "
                                   << key.peer.toString() << " were left out in the last minute";
    entry->suppressed = 0;
}

void PeerLogLimiter::leaveOut(qint64 lines, qint64 peers, qint64 now)
{
    if (m_leftOutLines == 0) {
        m_leftOutSince = now;
    }
    m_leftOutLines += lines;
    m_leftOutPeers += peers;
}

void PeerLogLimiter::logLeftOut()
{
    if (m_leftOutLines == 0) {
        return;
    }
    qWarning().noquote().nospace() << m_leftOutLines << " more lines about " << m_leftOutPeers
                                   << " peers were left out in the last minute: too many peers to tell apart";
    m_leftOutLines = 0;
    m_leftOutPeers = 0;
}

void PeerLogLimiter::flushExpired()
{
    const std::lock_guard lock(m_mutex);
    flushExpiredLocked(m_clock());
}

void PeerLogLimiter::flushExpiredLocked(qint64 now)
{
    // The least recently used come first: those not heard of for an interval go.
    while (const Key *oldest = m_entries.oldestKey()) {
        Entry *entry = m_entries.oldestValue();
        if (now - entry->lastUse < m_policy.intervalMillis) {
            break;
        }
        logSummary(*oldest, entry);
        m_entries.removeOldest();
    }
    m_entries.forEach([this, now](const Key &key, Entry &entry) {
        ++m_walkVisits;
        if (now - entry.windowStart >= m_policy.intervalMillis) {
            logSummary(key, &entry);
        }
    });
    if (m_leftOutLines > 0 && now - m_leftOutSince >= m_policy.intervalMillis) {
        logLeftOut();
    }
}

void PeerLogLimiter::flushAll()
{
    const std::lock_guard lock(m_mutex);
    flushAllLocked();
}

void PeerLogLimiter::flushAllLocked()
{
    m_entries.forEach([this](const Key &key, Entry &entry) {
        ++m_walkVisits;
        logSummary(key, &entry);
    });
    m_entries.clear();
    logLeftOut();
}
