#include "diagnostics/PeerLogLimiter.h"

#include <QDebug>

PeerLogLimiter::PeerLogLimiter(QObject *parent)
    : PeerLogLimiter(Policy {DefaultExactLines, DefaultIntervalMillis, DefaultMaxEntries, LeftOut::Summarised,
                         WhenFull::ForgetAll},
        parent)
{ }

PeerLogLimiter::PeerLogLimiter(const Policy &policy, QObject *parent)
    : QObject(parent)
    , m_policy(policy)
{
    m_monotonic.start();
    m_clock = [this] { return m_monotonic.elapsed(); };
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &PeerLogLimiter::flushExpired);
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
    return int(m_entries.size());
}

bool PeerLogLimiter::admit(const QHostAddress &peer, const QString &kind)
{
    const std::lock_guard lock(m_mutex);
    const qint64 now = m_clock();
    const Key key(peer, kind);
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        if (m_entries.size() >= m_policy.maxEntries && !makeRoom(now)) {
            // The table is full of current peers: lines about one more are left out.
            return false;
        }
        found = m_entries.insert(key, Entry {now, 0, 0});
        scheduleFlush();
    } else if (now - found->windowStart >= m_policy.intervalMillis) {
        logSummary(key, &found.value());
        *found = Entry {now, 0, 0};
    }
    if (found->logged < m_policy.exactLines) {
        ++found->logged;
        return true;
    }
    if (m_policy.leftOut == LeftOut::Summarised) {
        ++found->suppressed;
        scheduleFlush();
    }
    return false;
}

bool PeerLogLimiter::makeRoom(qint64 now)
{
    switch (m_policy.whenFull) {
    case WhenFull::ForgetAll:
        flushAllLocked();
        break;
    case WhenFull::ForgetExpired:
        flushExpiredLocked(now);
        break;
    }
    return m_entries.size() < m_policy.maxEntries;
}

void PeerLogLimiter::logSummary(const Key &key, Entry *entry) const
{
    if (entry->suppressed == 0) {
        return;
    }
    qWarning().noquote().nospace() << entry->suppressed << " more lines \"" << key.second << "\" about peer "
                                   << key.first.toString() << " were left out in the last minute";
    entry->suppressed = 0;
}

void PeerLogLimiter::flushExpired()
{
    const std::lock_guard lock(m_mutex);
    flushExpiredLocked(m_clock());
    scheduleFlush();
}

void PeerLogLimiter::flushExpiredLocked(qint64 now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (now - it->windowStart >= m_policy.intervalMillis) {
            logSummary(it.key(), &it.value());
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

void PeerLogLimiter::flushAll()
{
    const std::lock_guard lock(m_mutex);
    flushAllLocked();
}

void PeerLogLimiter::flushAllLocked()
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        logSummary(it.key(), &it.value());
    }
    m_entries.clear();
}

void PeerLogLimiter::scheduleFlush()
{
    // Only summaries need the end of an interval; without them, entries go when room is made.
    if (m_policy.leftOut != LeftOut::Summarised || m_entries.isEmpty() || m_flushTimer.isActive()) {
        return;
    }
    qint64 earliest = -1;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (earliest < 0 || entry.windowStart < earliest) {
            earliest = entry.windowStart;
        }
    }
    const qint64 wait = qMax<qint64>(0, earliest + m_policy.intervalMillis - m_clock());
    m_flushTimer.start(int(qMin<qint64>(wait, m_policy.intervalMillis)) + 1);
}
