/*
 * Gathers user ids into one set and, when a single-shot timer fires, sends one event to the
 * connections of each. Every non-empty call restarts the timer, with a delay bounded by the time
 * of the first pending id.
 */
#include "engine_events/DataSyncRequiredEventSender.h"

#include "SorbelServer.h"
#include "engine_events/EngineEventHandler.h"
#include "session/TcpConnectionFinder.h"
#include "timers/GreenTimer.h"
#include "user_session/DataSyncRequiredEvent.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <utility>

DataSyncRequiredEventSender::DataSyncRequiredEventSender(SorbelServer *server, EngineEventHandler *parent)
    : QObject(parent)
    , m_server(server)
    , m_serviceTimer(new GreenTimer(this))
{
    m_serviceTimer->setSingleShot(true);
    connect(m_serviceTimer, &GreenTimer::timeout, this, &DataSyncRequiredEventSender::onService);
}

void DataSyncRequiredEventSender::scheduleForUsers(const FlatSet<qint64> &userIds)
{
    m_scheduledUserIdCount += userIds.size();
    const bool wasEmpty = m_pendingUserIds.isEmpty();
    for (const qint64 userId : userIds)
        m_pendingUserIds.insert(userId);
    if (m_pendingUserIds.isEmpty())
        return;

    // A monotonic clock is used, so a change of the system time can neither stretch nor cut the
    // delay.
    const qint64 now = QDeadlineTimer::current().deadline();
    if (wasEmpty)
        m_firstPendingMonotonicMillis = now;
    // The quiet period restarts with every call, but never beyond the cap counted from the
    // first pending user.
    const qint64 untilCap = m_firstPendingMonotonicMillis + m_maxDelayInMillis - now;
    // With the defaults, a call 950 ms after the first pending id starts the timer with 50 ms, not
    // 100; past the cap the negative rest becomes 0.
    m_serviceTimer->start(std::max<qint64>(0, std::min(m_quietPeriodInMillis, untilCap)));
}

void DataSyncRequiredEventSender::onService()
{
    const client_server_protocol::DataSyncRequiredEvent event(false);
    // The set is emptied before anything is sent, so an id scheduled from now on opens a new
    // batch.
    const QSet<qint64> userIds = std::exchange(m_pendingUserIds, {});
    ++m_serviceCount;
    const TcpConnectionFinder finder(m_server);
    for (const qint64 userId : userIds)
        finder.connectionsByUserId(userId).sendToAll(event);
}
