/*
 * Spreads one deletion over as many turns as it needs. Each turn repeats partial deletions until
 * the engine reports nothing remaining or the time is used up, then answers or schedules itself
 * again. No progress is stored here between turns, as the engine's count is asked for anew.
 */
#include "handlers/text_message/DeleteTextMessageRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "core/ResponseError.h"
#include "handlers/ContinueAfterCommit.h"
#include "handlers/TurnBudget.h"

namespace network_message_processor_impl {

DeleteTextMessageRequestHandler::DeleteTextMessageRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void DeleteTextMessageRequestHandler::startAndDeleteLater()
{
    deleteForOneTurn();
}

void DeleteTextMessageRequestHandler::deleteForOneTurn()
{
    TextMessageEngine *textMessageEngine = server()->engine()->textMessageEngine();
    const TurnBudget turn(TurnBudgetMillis);
    qsizetype remaining = 0;
    // At least one call is made per turn, so every turn gets a chance to progress. Time is checked
    // only between calls, so a turn can overrun by one call.
    do
        remaining = textMessageEngine->deleteTextMessagePartlyByTextMessageId(
            m_request.textMessageId(), MaxDeletionsPerCall);
    while (remaining > 0 && turn.hasTimeLeft());
    if (remaining == 0) {
        finalize(new client_server_protocol::DeleteTextMessageResponse(
            m_request.requestId(), client_server_protocol::ResponseError()));
        return;
    }
    continueAfterCommit(server()->engine(), this, &DeleteTextMessageRequestHandler::deleteForOneTurn);
}

} // namespace network_message_processor_impl
