#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <mutex>
#include <utility>

// Bounds what peers can make a server log about their own behaviour (refused connections,
// refused requests, failed handshakes, broken streams). Per peer address and kind of line, the
// first lines of an interval are logged as they are; the rest are left out, and when the
// limiter summarises them, one Warning per interval tells how many were left out. The table
// of addresses and kinds is bounded.
//
// admit may be called from any thread. A limiter that summarises times its summaries on the
// thread it lives on: it is then used on that thread only.
class PeerLogLimiter : public QObject
{
    Q_OBJECT

public:
    // What becomes of the lines past the exact ones of an interval.
    enum class LeftOut {
        // Counted: one Warning at the end of the interval tells how many ("12 more lines
        // "<kind>" about peer <address> were left out in the last minute").
        Summarised,
        // Dropped without a trace.
        Dropped,
    };

    // What makes room for a new address and kind once the table holds maxEntries.
    enum class WhenFull {
        // Every entry goes, its summary logged first.
        ForgetAll,
        // The entries whose interval has ended go; while every entry is current, lines about
        // peers without an entry are left out.
        ForgetExpired,
    };

    struct Policy
    {
        // Lines logged one by one per address, kind and interval.
        int exactLines;
        qint64 intervalMillis;
        int maxEntries;
        LeftOut leftOut;
        WhenFull whenFull;
    };

    // The policy of the limiter made without one: a few exact lines a minute, the rest
    // summarised.
    static constexpr int DefaultExactLines = 3;
    static constexpr qint64 DefaultIntervalMillis = 60000;
    static constexpr int DefaultMaxEntries = 4096;

    explicit PeerLogLimiter(QObject *parent = nullptr);
    explicit PeerLogLimiter(const Policy &policy, QObject *parent = nullptr);
    ~PeerLogLimiter() override;

    // Whether the line of this kind about this peer is to be logged now; when not, it is
    // counted for the summary. kind is the line's fixed text.
    bool admit(const QHostAddress &peer, const QString &kind);
    // Logs the summaries of the intervals that have ended and forgets them.
    void flushExpired();
    // Logs every summary now and forgets every entry (tests, shutdown).
    void flushAll();
    // The clock of the intervals, milliseconds; a monotonic clock by default.
    void setClock(const std::function<qint64()> &clock);
    int trackedCount() const;

private:
    using Key = std::pair<QHostAddress, QString>;

    struct Entry
    {
        qint64 windowStart = 0;
        int logged = 0;
        qint64 suppressed = 0;
    };

    // The calls below expect m_mutex held.
    // Whether there is room for one more entry after the policy's clean-up.
    bool makeRoom(qint64 now);
    void logSummary(const Key &key, Entry *entry) const;
    void flushExpiredLocked(qint64 now);
    void flushAllLocked();
    void scheduleFlush();

    const Policy m_policy;
    mutable std::mutex m_mutex;
    std::function<qint64()> m_clock;
    QElapsedTimer m_monotonic;
    QHash<Key, Entry> m_entries;
    QTimer m_flushTimer;
};
