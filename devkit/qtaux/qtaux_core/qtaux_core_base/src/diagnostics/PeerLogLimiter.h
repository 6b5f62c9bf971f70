#pragma once

#include "peers/BoundedLruTable.h"
#include "peers/PeerKey.h"

#include <QElapsedTimer>
#include <QHashFunctions>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>
#include <mutex>

class QTimer;

// Bounds what peers can make a server log about their own behaviour (refused connections,
// refused requests, failed handshakes, broken streams, limits that act). Per peer (PeerKey)
// and kind of line, the first lines of an interval are logged as they are; the rest are left
// out, and when the limiter summarises them, one Warning per interval tells how many were left
// out.
//
// The table of peers and kinds is bounded and every call costs the same whatever it holds: a
// line about a peer without an entry takes the place of the least recently used entry once the
// table is full. When that entry was still in use within the interval, the table is full of
// current peers: the new peer's line is left out as well, so that a flood of fresh addresses
// cannot log a line each. What a full table leaves out (the lines counted for evicted entries
// and the lines refused for lack of room) is told in one summary per interval for the whole
// limiter. Summaries come from a periodic flush on the limiter's thread, which walks the table
// once per interval; no call walks it.
//
// admit may be called from any thread.
class PeerLogLimiter : public QObject
{
    Q_OBJECT

public:
    // What becomes of the lines past the exact ones of an interval.
    enum class LeftOut {
        // Counted: one Warning at the end of the interval tells how many ("12 more lines
        // "<kind>" about peer <address> were left out in the last minute").
        Summarised,
        // Dropped without a trace (a limit's own Warning: it is the summary already).
        Dropped,
    };

    struct Policy
    {
        // Lines logged one by one per peer, kind and interval.
        int exactLines;
        qint64 intervalMillis;
        int maxEntries;
        LeftOut leftOut;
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
    // counted for a summary. kind is the line's fixed text.
    bool admit(const PeerKey &peer, const QString &kind);
    bool admit(const QHostAddress &peer, const QString &kind) { return admit(PeerKey(peer), kind); }
    // Logs the summaries of the intervals that have ended and forgets the peers not heard of
    // for an interval. Run by the limiter's timer once per interval.
    void flushExpired();
    // Logs every summary now and forgets every entry (tests, shutdown).
    void flushAll();
    // The clock of the intervals, milliseconds; a monotonic clock by default.
    void setClock(const std::function<qint64()> &clock);

    const Policy &policy() const { return m_policy; }
    int trackedCount() const;
    // The entries that the limiter has visited, its periodic walks included, and the entries
    // that had to give way to a newcomer (tests).
    qint64 visits() const;
    qint64 evictions() const;

private:
    struct Key
    {
        PeerKey peer;
        QString kind;

        friend bool operator==(const Key &left, const Key &right)
        {
            return left.peer == right.peer && left.kind == right.kind;
        }
        friend size_t qHash(const Key &key, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, key.peer, key.kind);
        }
    };

    struct Entry
    {
        qint64 windowStart = 0;
        qint64 lastUse = 0;
        int logged = 0;
        qint64 suppressed = 0;
        // Its first line was refused for lack of room, and counted for the whole limiter.
        bool isLeftOut = false;
    };

    // The calls below expect m_mutex held.
    void logSummary(const Key &key, Entry *entry) const;
    // Counts lines that the table could not tell apart by peer.
    void leaveOut(qint64 lines, qint64 peers, qint64 now);
    void logLeftOut();
    void flushExpiredLocked(qint64 now);
    void flushAllLocked();

    const Policy m_policy;
    mutable std::mutex m_mutex;
    std::function<qint64()> m_clock;
    QElapsedTimer m_monotonic;
    BoundedLruTable<Key, Entry> m_entries;
    qint64 m_walkVisits = 0;
    // Left out by the full table since m_leftOutSince.
    qint64 m_leftOutLines = 0;
    qint64 m_leftOutPeers = 0;
    qint64 m_leftOutSince = 0;
    QTimer *m_flushTimer = nullptr;
};
