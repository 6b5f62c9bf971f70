/*
 * Limits repeated log lines with one table entry per peer and kind, each holding a window start
 * and two counters. admit opens or renews the window and decides whether a line is logged or
 * counted; logSummary turns a count into one warning. A single-shot timer calls flushExpired, so a
 * summary appears even when the peer stays quiet, and scheduleFlush rearms it while entries
 * remain.
 */
#include "HttpPeerLogLimiter.h"

#include <QDebug>

namespace {

// Entries beyond this many are summarised at once and dropped: a flood from many addresses
// cannot grow the table without bound.
constexpr int httpPeerLogMaxEntries = 4096;

// The line feed separates the two halves, and an address text holds none. logSummary can therefore
// cut at the first one, even if kind has more of them.
QString httpPeerLogKey(const QHostAddress &peer, const QString &kind)
{
    return peer.toString() + QLatin1Char('\n') + kind;
}

} // namespace

HttpPeerLogLimiter::HttpPeerLogLimiter(QObject *parent)
    : HttpPeerLogLimiter(DefaultExactLines, DefaultIntervalMillis, parent)
{ }

HttpPeerLogLimiter::HttpPeerLogLimiter(int exactLines, qint64 intervalMillis, QObject *parent)
    : QObject(parent)
    , m_exactLines(exactLines)
    , m_intervalMillis(intervalMillis)
{
    m_monotonic.start();
    m_clock = [this] { return m_monotonic.elapsed(); };
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &HttpPeerLogLimiter::flushExpired);
}

// Logs the counts still pending, which would otherwise be lost with the table.
HttpPeerLogLimiter::~HttpPeerLogLimiter()
{
    flushAll();
}

void HttpPeerLogLimiter::setClock(const std::function<qint64()> &clock)
{
    m_clock = clock;
}

bool HttpPeerLogLimiter::admit(const QHostAddress &peer, const QString &kind)
{
    const qint64 now = m_clock();
    const QString key = httpPeerLogKey(peer, kind);
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        if (m_entries.size() >= httpPeerLogMaxEntries) {
            // This empties the whole table, which invalidates iterators; found is set again by the
            // insert below.
            flushAll();
        }
        found = m_entries.insert(key, Entry {now, 0, 0});
        scheduleFlush();
    } else if (now - found->windowStart >= m_intervalMillis) {
        // The old window's count must be logged before the entry is overwritten. With 3 exact
        // lines, 5 calls in one window log 3 and leave suppressed at 2, which is reported here or
        // by the timer, whichever comes first.
        logSummary(key, &found.value());
        *found = Entry {now, 0, 0};
    }
    if (found->logged < m_exactLines) {
        ++found->logged;
        return true;
    }
    ++found->suppressed;
    scheduleFlush();
    return false;
}

void HttpPeerLogLimiter::logSummary(const QString &key, Entry *entry)
{
    if (entry->suppressed == 0) {
        return;
    }
    const QString peer = key.section(QLatin1Char('\n'), 0, 0);
    const QString kind = key.section(QLatin1Char('\n'), 1);
    qWarning().noquote().nospace() << entry->suppressed << " more lines \"" << kind << "\" about peer "
                                   << peer << " were left out in the last minute";
    entry->suppressed = 0;
}

void HttpPeerLogLimiter::flushExpired()
{
    const qint64 now = m_clock();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (now - it->windowStart >= m_intervalMillis) {
            logSummary(it.key(), &it.value());
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    scheduleFlush();
}

void HttpPeerLogLimiter::flushAll()
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        logSummary(it.key(), &it.value());
    }
    m_entries.clear();
}

void HttpPeerLogLimiter::scheduleFlush()
{
    // A running timer is left alone: at worst it fires before anything has expired, and
    // flushExpired then schedules the next run.
    if (m_entries.isEmpty() || m_flushTimer.isActive()) {
        return;
    }
    qint64 earliest = -1;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (earliest < 0 || entry.windowStart < earliest) {
            earliest = entry.windowStart;
        }
    }
    // With a window start of 1000, an interval of 60000 and a clock at 21000, the wait is 40000.
    // The upper bound holds if the clock steps back, and the extra millisecond makes the timer
    // fire after the window's end rather than just before it.
    const qint64 wait = qMax<qint64>(0, earliest + m_intervalMillis - m_clock());
    m_flushTimer.start(int(qMin<qint64>(wait, m_intervalMillis)) + 1);
}
