/*
 * Fixes the id range once, then deletes in batches, re-entering clearForOneTurn after each commit
 * until nothing remains. Every path ends in deleteLater or a continuation, so the object must be
 * made with new.
 */
#include "handlers/room/ChatHistoryClearing.h"

#include "Engine.h"
#include "RoomEngine.h"
#include "SorbelServer.h"
#include "handlers/ContinueAfterCommit.h"
#include "handlers/TurnBudget.h"

namespace network_message_processor_impl {

ChatHistoryClearing::ChatHistoryClearing(SorbelServer *server, qint64 roomId, const TimeRange &timeRange)
    : QObject(server)
    , m_server(server)
    , m_roomId(roomId)
    , m_timeRange(timeRange)
{ }

void ChatHistoryClearing::start()
{
    m_topLevelIdRange = m_server->engine()->roomEngine()->chatHistoryIdRange(m_roomId, m_timeRange);
    if (m_topLevelIdRange.isNull()) {
        deleteLater();
        return;
    }
    clearForOneTurn();
}

void ChatHistoryClearing::clearForOneTurn()
{
    RoomEngine *roomEngine = m_server->engine()->roomEngine();
    const TurnBudget turn(TurnBudgetMillis);
    qsizetype remaining = 0;
    // Each turn makes at least one call, whatever the budget: a call of 30 ms overruns the 20 ms,
    // and the loop then leaves the rest to the next turn.
    do
        remaining = roomEngine->clearChatHistoryPartly(m_roomId, m_topLevelIdRange, MaxDeletionsPerCall);
    while (remaining > 0 && turn.hasTimeLeft());
    if (remaining == 0) {
        deleteLater();
        return;
    }
    continueAfterCommit(m_server->engine(), this, &ChatHistoryClearing::clearForOneTurn);
}

} // namespace network_message_processor_impl
