/*
 * Decides line by line whether a message about a peer is logged, and counts what is held back.
 * admit first lets advanceTo close an interval that has ended, which tells its summaries and
 * resets the counts, and then charges the line to the entry of its peer and kind. Timers reach the
 * same path through flushExpired, so summaries also come out when no more lines arrive. Counts,
 * table and clock are shared under m_mutex, which the private helpers expect to be held already,
 * except for the two that serve the timer.
 */
#include "diagnostics/PeerLogLimiter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>

PeerLogLimiter::PeerLogLimiter(QObject *parent)
    : PeerLogLimiter(
        Policy {DefaultExactLines, DefaultIntervalMillis, DefaultMaxEntries, LeftOut::Summarised}, parent)
{ }

// The table size is raised to at least 1, so a full table has an oldest entry for admit to look
// at.
PeerLogLimiter::PeerLogLimiter(const Policy &policy, QObject *parent)
    : QObject(parent)
    , m_policy(Policy {
          policy.exactLines, policy.intervalMillis, qMax(1, policy.maxEntries), policy.leftOut, policy.flush})
    , m_entries(m_policy.maxEntries)
{
    // Must run before startFlushTimer, which already reads the clock.
    m_monotonic.start();
    m_clock = [this] { return m_monotonic.elapsed(); };
    if (m_policy.flush == Flush::OwnTimer && !isUnlimited()) {
        // It fires as each interval of the limiter's clock ends. A child, so that it moves with
        // the limiter to another thread.
        m_flushTimer = new QTimer(this);
        m_flushTimer->setSingleShot(true);
        connect(m_flushTimer, &QTimer::timeout, this, &PeerLogLimiter::onFlushTimer);
        startFlushTimer();
    }
}

PeerLogLimiter::~PeerLogLimiter()
{
    // Tells what is still counted, which would otherwise be lost with the limiter.
    flushAll();
}

std::shared_ptr<PeerLogLimiter> PeerLogLimiter::processWide()
{
    // Made where it is first used and never moved, since no thread owns it.
    static const std::shared_ptr<PeerLogLimiter> limiter = std::make_shared<PeerLogLimiter>(Policy {
        DefaultExactLines, DefaultIntervalMillis, DefaultMaxEntries, LeftOut::Summarised, Flush::OnCall});
    // Its timer lives on the application's thread, made there by a queued call once there is
    // an application.
    static std::atomic<bool> hasTimer {false};
    QCoreApplication *application = QCoreApplication::instance();
    // The load keeps later calls cheap, and the exchange lets just one thread create the timer.
    // Without an application the flag stays false, so a later call can still do it.
    if (application != nullptr && !hasTimer.load(std::memory_order_acquire)
        && !hasTimer.exchange(true, std::memory_order_acq_rel)) {
        // Weak, so that the timer does not keep the limiter alive; once it is gone, the timer is
        // not started again.
        const std::weak_ptr<PeerLogLimiter> weak = limiter;
        QMetaObject::invokeMethod(
            application,
            [application, weak] {
                auto *timer = new QTimer(application);
                timer->setSingleShot(true);
                const auto startTimer = [timer, weak] {
                    if (const std::shared_ptr<PeerLogLimiter> shared = weak.lock()) {
                        timer->start(int(qMin(shared->millisToIntervalEnd(), qint64(INT_MAX))));
                    }
                };
                QObject::connect(timer, &QTimer::timeout, timer, [weak, startTimer] {
                    if (const std::shared_ptr<PeerLogLimiter> shared = weak.lock()) {
                        shared->flushExpired();
                    }
                    startTimer();
                });
                startTimer();
            },
            Qt::QueuedConnection);
    }
    return limiter;
}

void PeerLogLimiter::setClock(const std::function<qint64()> &clock)
{
    {
        const std::lock_guard lock(m_mutex);
        m_clock = clock ? clock : std::function<qint64()>([this] { return m_monotonic.elapsed(); });
    }
    // The mutex is released by now, as startFlushTimer locks it again through millisToIntervalEnd.
    if (m_flushTimer != nullptr) {
        // On the timer's thread: directly when that is this one.
        QMetaObject::invokeMethod(m_flushTimer, [this] { startFlushTimer(); });
    }
}

void PeerLogLimiter::onFlushTimer()
{
    // If the timer fires a little before the interval ends on the limiter's clock, no summary is
    // told and the restart waits for the rest.
    flushExpired();
    startFlushTimer();
}

void PeerLogLimiter::startFlushTimer()
{
    m_flushTimer->start(int(qMin(millisToIntervalEnd(), qint64(INT_MAX))));
}

qint64 PeerLogLimiter::millisToIntervalEnd() const
{
    if (isUnlimited()) {
        // Returns before intervalOf, which would divide by an interval of 0.
        return 1;
    }
    const std::lock_guard lock(m_mutex);
    const qint64 now = m_clock();
    // With intervals of 60000 and now at 125000, interval 2 ends at 180000 and 55000 remain.
    return (intervalOf(now) + 1) * m_policy.intervalMillis - now;
}

int PeerLogLimiter::trackedCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.size();
}

qint64 PeerLogLimiter::visits() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.visits();
}

qint64 PeerLogLimiter::evictions() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.evictions();
}

qint64 PeerLogLimiter::intervalOf(qint64 now) const
{
    // Rounded down, also before 0.
    const qint64 quotient = now / m_policy.intervalMillis;
    // Division rounds towards 0, so -1 / 60000 gives 0 with remainder -1, and the result is
    // corrected to interval -1.
    return now % m_policy.intervalMillis < 0 ? quotient - 1 : quotient;
}

bool PeerLogLimiter::admit(const PeerKey &peer, const QString &kind, const Lines &lines)
{
    if (isUnlimited()) {
        return true;
    }
    const std::lock_guard lock(m_mutex);
    advanceTo(m_clock());
    const Key key {peer, kind};
    Entry *entry = m_entries.use(key);
    if (entry == nullptr) {
        const Entry *oldest = m_entries.oldestValue();
        if (m_entries.isFull() && oldest->interval == m_interval) {
            // Full of peers heard of in this interval: the newcomer cannot be told apart.
            ++m_untoldLines;
            return false;
        }
        // A full table's oldest entry is of an interval told already: it gives way.
        entry = &m_entries.obtain(key, Entry {m_interval, 0, false});
    } else if (entry->interval != m_interval) {
        *entry = Entry {m_interval, 0, false};
    }
    // Two limits hold: the lines of this peer and kind, and the exact lines of the whole table.
    // Once the second is used up, even the first line of a peer is left out.
    if (entry->logged < lines.exactLines && m_exactLines < m_policy.maxEntries) {
        ++entry->logged;
        ++m_exactLines;
        return true;
    }
    if (lines.leftOut == LeftOut::Summarised) {
        KindLeftOut &leftOut = m_leftOutByKind[kind];
        ++leftOut.lines;
        // Counts a peer once per kind and interval: five lines of one peer with three exact ones
        // give 2 lines about 1 peer.
        if (!entry->isLeftOut) {
            entry->isLeftOut = true;
            if (++leftOut.peers == 1) {
                leftOut.firstPeer = peer;
            }
        }
    }
    return false;
}

void PeerLogLimiter::advanceTo(qint64 now)
{
    const qint64 interval = intervalOf(now);
    if (!m_hasInterval) {
        m_hasInterval = true;
        m_interval = interval;
        return;
    }
    // A clock that goes back stays in the interval it is in.
    if (interval <= m_interval) {
        return;
    }
    // The counts belong to the old interval, so they are told before m_interval moves on. Several
    // intervals without a call give one telling.
    tellLeftOut();
    m_interval = interval;
}

void PeerLogLimiter::tellLeftOut()
{
    // Sorted because a QHash has no fixed order of keys.
    QStringList kinds = m_leftOutByKind.keys();
    kinds.sort();
    for (const QString &kind : std::as_const(kinds)) {
        const KindLeftOut &leftOut = m_leftOutByKind[kind];
        const QString about = leftOut.peers == 1 ? QStringLiteral("peer ") + leftOut.firstPeer.toString()
                                                 : QString::number(leftOut.peers) + QStringLiteral(" peers");
        // Written with m_mutex held, so a message handler must not call this limiter.
        qWarning().noquote().nospace() << leftOut.lines << " more lines \"" << kind << "\" about " << about
                                       << " were left out in the last minute";
    }
    m_leftOutByKind.clear();
    if (m_untoldLines > 0) {
        qWarning().noquote().nospace()
            << m_untoldLines
            << " more lines about peers past the log table were left out in the last minute: too many "
               "peers to tell apart";
    }
    m_untoldLines = 0;
    m_exactLines = 0;
}

void PeerLogLimiter::forgetStaleEntries()
{
    // The least recently used come first: those not heard of in this interval go.
    while (const Entry *oldest = m_entries.oldestValue()) {
        if (oldest->interval == m_interval) {
            break;
        }
        m_entries.removeOldest();
    }
}

void PeerLogLimiter::flushExpired()
{
    const std::lock_guard lock(m_mutex);
    // Before the first line, or after flushAll, there is nothing to tell or forget.
    if (!m_hasInterval) {
        return;
    }
    advanceTo(m_clock());
    forgetStaleEntries();
}

void PeerLogLimiter::flushAll()
{
    const std::lock_guard lock(m_mutex);
    tellLeftOut();
    m_entries.clear();
    // The next line then starts an interval afresh, whatever the clock says.
    m_hasInterval = false;
}
