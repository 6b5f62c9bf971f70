#pragma once

#include "FlatSet.h"

#include <QObject>
#include <QSet>
#include <QtGlobal>

class EngineEventHandler;
class GreenTimer;
class SorbelServer;

// Tells users that their data must be synchronised again after user, room, membership and
// chat-history changes. Users collect over a quiet period (100 ms after the last call) and
// each connected session's first connection then receives one DataSyncRequiredEvent, so a
// burst of changes costs a client one event. A steady stream of calls cannot postpone the
// event for ever: it leaves at the latest at the cap (1000 ms) after the first pending user.
// Users without a connected session are dropped when the event leaves. Main thread only.
class DataSyncRequiredEventSender : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DefaultQuietPeriodInMillis = 100;
    static constexpr qint64 DefaultMaxDelayInMillis = 1000;

    DataSyncRequiredEventSender(SorbelServer *server, EngineEventHandler *parent);

    void scheduleForUsers(const FlatSet<qint64> &userIds);

    // Tests shorten or lengthen the times; they apply from the next call.
    void setQuietPeriodInMillis(qint64 millis) { m_quietPeriodInMillis = millis; }
    void setMaxDelayInMillis(qint64 millis) { m_maxDelayInMillis = millis; }

    qsizetype pendingUserCount() const { return m_pendingUserIds.size(); }
    // The ids handed to scheduleForUsers so far, all calls together.
    qint64 scheduledUserIdCount() const { return m_scheduledUserIdCount; }
    // How many times the pending users were sent their event and dropped so far: the users
    // scheduled since the last time are pending until it changes.
    qint64 serviceCount() const { return m_serviceCount; }

public slots:
    void onService();

private:
    SorbelServer *m_server = nullptr;
    QSet<qint64> m_pendingUserIds;
    GreenTimer *m_serviceTimer = nullptr;
    // Monotonic time of the first id of the pending set.
    qint64 m_firstPendingMonotonicMillis = 0;
    qint64 m_quietPeriodInMillis = DefaultQuietPeriodInMillis;
    qint64 m_maxDelayInMillis = DefaultMaxDelayInMillis;
    qint64 m_scheduledUserIdCount = 0;
    qint64 m_serviceCount = 0;
};
