#pragma once

#include "peers/BoundedLruTable.h"
#include "peers/PeerKey.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHashFunctions>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QTimer;

// Bounds what peers can make a server log about their own behaviour (refused connections,
// refused requests, failed handshakes, broken streams, limits that act). Time is cut into
// intervals (minutes by default) on the limiter's clock; per peer (PeerKey) and kind of line,
// the first lines of an interval are logged as they are, and the limiter's exact lines of an
// interval are at most its table size, whatever the peers do. The rest is left out; what a
// kind of line left out in an interval is told in one Warning per kind at the end of the
// interval, with the count of the lines and of the peers they were about.
//
// The table of peers and kinds is bounded and every call costs the same whatever it holds.
// When it is full of peers heard of within the interval, a newcomer has no entry: its lines
// are left out, and one Warning at the end of the interval tells how many lines the limiter
// could not tell apart by peer. So an interval logs at most the table size in exact lines,
// plus one summary per kind, plus one.
//
// That bound is the process's when its parts share one table: processWide() is that table,
// and each part keeps its own rule for its kinds of line (how many are exact, whether the rest
// is summarised) by passing Lines to admit, or through a PeerLogLines.
//
// The summaries of an interval are told by the first call after it (admit or flushExpired);
// with Flush::OwnTimer the limiter's timer calls flushExpired at the end of each interval of
// the limiter's clock, on the limiter's thread. admit may be called from any thread.
class PeerLogLimiter : public QObject
{
    Q_OBJECT

public:
    // What becomes of the lines past the exact ones of an interval.
    enum class LeftOut {
        // Counted: one Warning per kind at the end of the interval ("12 more lines "<kind>"
        // about 4 peers were left out in the last minute").
        Summarised,
        // Dropped without a trace (a limit's own Warning: it is the summary already).
        Dropped,
    };
    // What tells the summaries at the end of an interval.
    enum class Flush {
        // A timer of the limiter, on the limiter's thread.
        OwnTimer,
        // Only calls: the next line after the interval, flushExpired, flushAll. For a limiter
        // that no thread owns (one shared by sockets of threads that come and go), whose
        // owner calls flushExpired from a thread of its choosing.
        OnCall,
    };

    struct Policy
    {
        // Lines logged one by one per peer, kind and interval.
        int exactLines;
        // 0 (or less): no limit, every line is logged.
        qint64 intervalMillis;
        int maxEntries;
        LeftOut leftOut;
        Flush flush = Flush::OwnTimer;
    };

    // The rule of one part's kinds of line in a table: how many lines per peer, kind and
    // interval are logged as they are, and what becomes of the rest.
    struct Lines
    {
        int exactLines;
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

    // The one table of the process, with the default policy, shared by every part that logs
    // lines about peers, whatever its thread. Owned by no thread: its summaries are told by
    // the first line after an interval and by a timer of the application's thread.
    static std::shared_ptr<PeerLogLimiter> processWide();

    // Whether the line of this kind about this peer is to be logged now; when not, it is
    // counted for a summary (or dropped, as lines.leftOut says). kind is the line's fixed
    // text. Without lines, the policy's exact lines and left-out rule hold.
    bool admit(const PeerKey &peer, const QString &kind, const Lines &lines);
    bool admit(const PeerKey &peer, const QString &kind) { return admit(peer, kind, defaultLines()); }
    bool admit(const QHostAddress &peer, const QString &kind) { return admit(PeerKey(peer), kind); }
    // Logs the summaries of an interval that has ended and forgets the peers not heard of in
    // the current interval.
    void flushExpired();
    // Logs the summaries of the current interval now and forgets every entry (tests, shutdown).
    void flushAll();
    // The clock of the intervals, milliseconds; a monotonic clock by default (and when the
    // function given is empty), which starts at 0 when the limiter is made. Interval n covers
    // [n * intervalMillis, (n + 1) * intervalMillis). The limiter's timer follows it: it fires
    // when the interval of this clock ends.
    void setClock(const std::function<qint64()> &clock);
    // Milliseconds until the current interval ends (at least 1).
    qint64 millisToIntervalEnd() const;

    const Policy &policy() const { return m_policy; }
    int trackedCount() const;
    // The entries that the limiter has visited, and the entries that had to give way to a
    // newcomer (tests).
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
        // The interval the counts below belong to.
        qint64 interval = 0;
        int logged = 0;
        // A line of this peer and kind was left out in the interval (its peer is counted).
        bool isLeftOut = false;
    };

    // What one kind of line left out in the current interval.
    struct KindLeftOut
    {
        qint64 lines = 0;
        qint64 peers = 0;
        // The peer, while it is the only one.
        PeerKey firstPeer;
    };

    bool isUnlimited() const { return m_policy.intervalMillis <= 0; }
    Lines defaultLines() const { return Lines {m_policy.exactLines, m_policy.leftOut}; }
    // The timer's turn: the summaries, and the timer again for the end of the next interval.
    void onFlushTimer();
    void startFlushTimer();
    // The calls below expect m_mutex held.
    qint64 intervalOf(qint64 now) const;
    // Tells the summaries of the current interval when now is in a later one, and starts it.
    void advanceTo(qint64 now);
    void tellLeftOut();
    void forgetStaleEntries();

    const Policy m_policy;
    mutable std::mutex m_mutex;
    std::function<qint64()> m_clock;
    QElapsedTimer m_monotonic;
    BoundedLruTable<Key, Entry> m_entries;
    // The interval being counted; none before the first line.
    bool m_hasInterval = false;
    qint64 m_interval = 0;
    // Exact lines of the current interval, of all kinds.
    qint64 m_exactLines = 0;
    // Per kind (the fixed texts of the code: a few).
    QHash<QString, KindLeftOut> m_leftOutByKind;
    // Lines of newcomers that found the table full of current peers.
    qint64 m_untoldLines = 0;
    QTimer *m_flushTimer = nullptr;
};
