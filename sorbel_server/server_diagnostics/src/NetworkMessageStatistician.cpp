/*
 * Measures how long network messages take to process and logs totals per message type at a fixed
 * interval. A start call sets the clock, the finish call reads it and adds the time to the type's
 * counter, and the timer's report empties the counters again. One clock is shared, so a start and
 * its finish must pair up without overlapping another pair.
 */
#include "NetworkMessageStatistician.h"

#include <QDebug>
#include <QStringList>
#include <QTimer>

NetworkMessageStatistician::NetworkMessageStatistician(QObject *parent, int reportIntervalMillis)
    : QObject(parent)
    , m_reportTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("NetworkMessageStatistician"));
    connect(m_reportTimer, &QTimer::timeout, this, &NetworkMessageStatistician::dump);
    m_reportTimer->setInterval(reportIntervalMillis);
    m_reportTimer->start();
}

void NetworkMessageStatistician::onProcessingStarted()
{
    m_elapsedTimer.start();
}

void NetworkMessageStatistician::onProcessingFinished(const client_server_protocol::NetworkMessageType &type)
{
    // A finish before any start counts the message with zero time.
    addProcessingTime(type, m_elapsedTimer.isValid() ? m_elapsedTimer.nsecsElapsed() : 0);
}

void NetworkMessageStatistician::addProcessingTime(
    const client_server_protocol::NetworkMessageType &type, qint64 elapsedNanos)
{
    // The warning shows whole milliseconds, rounded down: 1999999 ns gives 1.
    if (elapsedNanos > SlowProcessingNanos)
        qWarning().noquote() << QString::number(elapsedNanos / 1000000)
                             << "milliseconds by processing:" << type.name();
    m_counters.add(type.value(), elapsedNanos);
}

void NetworkMessageStatistician::dump()
{
    QStringList items;
    for (const KeyCounter *counter : m_counters.sortedCounters()) {
        items.append(
            client_server_protocol::NetworkMessageType::fromRawValue(static_cast<qint16>(counter->key()))
                .name()
            + QLatin1Char(':') + QString::number(counter->count()) + QLatin1Char(':')
            + QString::number(counter->totalMilliseconds()));
    }
    qDebug().noquote().nospace() << objectName() << "[" << items.join(QStringLiteral(", ")) << "]";
    // Clearing makes each report cover just the time since the previous one.
    m_counters.clear();
}
