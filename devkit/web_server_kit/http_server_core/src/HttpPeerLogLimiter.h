#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Bounds what peers can make the server log about their own behaviour (refused connections,
// refused requests, broken streams). Per peer address and kind of line, the first lines of a
// minute are logged as they are; the rest are only counted, and one Warning per minute tells
// how many were left out. Main thread only.
class HttpPeerLogLimiter : public QObject
{
    Q_OBJECT

public:
    // Lines logged one by one per address, kind and interval.
    static constexpr int DefaultExactLines = 3;
    static constexpr qint64 DefaultIntervalMillis = 60000;

    explicit HttpPeerLogLimiter(QObject *parent = nullptr);
    HttpPeerLogLimiter(int exactLines, qint64 intervalMillis, QObject *parent = nullptr);
    ~HttpPeerLogLimiter() override;

    // Whether the line of this kind about this peer is to be logged now; when not, it is
    // counted for the summary. kind is the line's fixed text.
    bool admit(const QHostAddress &peer, const QString &kind);
    // Logs the summaries of the intervals that have ended.
    void flushExpired();
    // Logs every summary now (tests, shutdown).
    void flushAll();
    // The clock of the intervals, milliseconds; a monotonic clock by default.
    void setClock(const std::function<qint64()> &clock);
    int trackedCount() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        qint64 windowStart = 0;
        int logged = 0;
        qint64 suppressed = 0;
    };

    void logSummary(const QString &key, Entry *entry);
    void scheduleFlush();

    const int m_exactLines;
    const qint64 m_intervalMillis;
    std::function<qint64()> m_clock;
    QElapsedTimer m_monotonic;
    QHash<QString, Entry> m_entries;
    QTimer m_flushTimer;
};
