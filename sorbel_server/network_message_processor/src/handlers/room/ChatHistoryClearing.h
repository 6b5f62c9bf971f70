#pragma once

#include "EntityIdRange.h"
#include "TimeRange.h"

#include <QObject>
#include <QtGlobal>

class SorbelServer;

namespace network_message_processor_impl {

// One clearing of a room's chat history, spread over event-loop turns: a long history may hold
// many thousands of messages. The top-level messages to clear are fixed when it starts; they go
// with their discussions a few at a time (at most MaxDeletionsPerCall messages per engine call,
// each call announced by its own ChatHistoryClearedEngineEvent), and a turn stops making calls
// once it has worked TurnBudgetMillis: the rest follows on later turns, each after the commit of
// the one before, with other users' requests served between.
//
// A child of the server, which it deletes itself from when done; a server destroyed meanwhile
// takes the rest of the clearing with it.
class ChatHistoryClearing : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxDeletionsPerCall = 500;
    static constexpr qint64 TurnBudgetMillis = 20;

    ChatHistoryClearing(SorbelServer *server, qint64 roomId, const TimeRange &timeRange);

    void start();

private:
    void clearForOneTurn();

    SorbelServer *m_server;
    qint64 m_roomId;
    TimeRange m_timeRange;
    EntityIdRange m_topLevelIdRange;
};

} // namespace network_message_processor_impl
