#pragma once

#include "core/NetworkMessageType.h"
#include "prime/KeyCounters.h"

#include <QElapsedTimer>
#include <QObject>

class QTimer;

// Times the processing of client messages per message type on its owner's thread: a message
// that takes 51 ms or more is warned about at once, and a summary of the interval (largest
// total first) is logged at Debug every report interval, after which the counts start anew.
// Its owner names it (for example "[TCP] NetworkMessageStatistician"); the name leads the
// summary line.
class NetworkMessageStatistician : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultReportIntervalMillis = 60000;
    // Processing longer than this is warned about.
    static constexpr qint64 SlowProcessingNanos = 50999999;

    explicit NetworkMessageStatistician(
        QObject *parent, int reportIntervalMillis = DefaultReportIntervalMillis);

    // Right before a message is processed.
    void onProcessingStarted();
    // Right after: adds the time since onProcessingStarted (0 without it) to the type.
    void onProcessingFinished(const client_server_protocol::NetworkMessageType &type);
    // The accounting of one finished message.
    void addProcessingTime(const client_server_protocol::NetworkMessageType &type, qint64 elapsedNanos);

public slots:
    // Logs the summary and empties the counters.
    void dump();

private:
    KeyCounters m_counters;
    QTimer *m_reportTimer;
    QElapsedTimer m_elapsedTimer;
};
