/*
 * Turns the request's ids and times into one list sorted by id, then works through it in small
 * batches over one or more turns. The list is filled once at the start; after that m_nextIndex
 * tells where the next batch begins and m_markedBytes how much of the request's allowance is used,
 * and both last across turns. A turn ends with an answer or with its own continuation after the
 * commit.
 */
#include "handlers/text_message/SetTextMessagesReadTimestampsRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "core/ResponseError.h"
#include "handlers/ContinueAfterCommit.h"
#include "handlers/TurnBudget.h"
#include "handlers/history_sync/TextMessageResponseBudget.h"
#include "handlers/text_message/TextMessageChangeRoutine.h"

#include <QMap>

#include <algorithm>

namespace network_message_processor_impl {

SetTextMessagesReadTimestampsRequestHandler::SetTextMessagesReadTimestampsRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

qint64 SetTextMessagesReadTimestampsRequestHandler::announcementBytes(const TextMessage &textMessage)
{
    // The fields of fixed size, then per read time its user and time.
    constexpr qint64 fixedBytes = 256;
    constexpr qint64 readTimestampBytes = 16;
    // This is an estimate for the budgets, not a measured size. A text of size 100 with 3 read
    // times counts as 256 + 100 + 48 = 404 bytes.
    return fixedBytes + textMessage.text().size()
        + textMessage.properties().m_textMessageReadTimestamps.size() * readTimestampBytes;
}

QString SetTextMessagesReadTimestampsRequestHandler::tooManyBytesText(
    qsizetype markedCount, qint64 firstUnmarkedTextMessageId)
{
    return QStringLiteral("Too many bytes of text messages to mark as read at once: %1 ids were marked, from "
                          "textMessageId=%2 on none; at most %3 bytes")
        .arg(markedCount)
        .arg(firstUnmarkedTextMessageId)
        .arg(MaxBytesPerRequest);
}

void SetTextMessagesReadTimestampsRequestHandler::startAndDeleteLater()
{
    const qint64 nowUtcMillis = TextMessageChangeRoutine::nowUtcMillis();
    const QList<qint64> &ids = m_request.textMessageIds();
    const QList<qint64> &readTimestamps = m_request.readTimestamps();
    if (ids.size() > TextMessageResponseBudget::MaxIds) {
        finalize(new client_server_protocol::SetTextMessagesReadTimestampsResponse(m_request.requestId(),
            client_server_protocol::ResponseError(TextMessageResponseBudget::tooManyIdsText(ids.size()))));
        return;
    }
    // An empty list of times is valid and means now for each id. Past this check, any times given
    // can be indexed by the position of their id.
    if (!readTimestamps.isEmpty() && readTimestamps.size() != ids.size()) {
        finalize(new client_server_protocol::SetTextMessagesReadTimestampsResponse(
            m_request.requestId(), client_server_protocol::ResponseError()));
        return;
    }
    // The map both sorts and removes repeats: ids 9, 4, 9 become 4 and 9, the latter with the
    // third time.
    QMap<qint64, qint64> readTimestampById;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        qint64 readUtcMillis = nowUtcMillis;
        // With now at 1700000000000, a time of 1800000000000 becomes now and a time of 0 becomes
        // 1658610000000. The lower bound is applied last, so it wins if the two bounds ever cross.
        if (!readTimestamps.isEmpty())
            readUtcMillis = std::max(std::min(readTimestamps.at(i), nowUtcMillis), EarliestReadUtcMillis);
        readTimestampById.insert(ids.at(i), readUtcMillis);
    }
    m_readTimestamps.reserve(readTimestampById.size());
    for (auto it = readTimestampById.constBegin(); it != readTimestampById.constEnd(); ++it)
        m_readTimestamps.append({it.key(), it.value()});
    markForOneTurn();
}

bool SetTextMessagesReadTimestampsRequestHandler::markNextFew()
{
    TextMessageEngine *textMessageEngine = server()->engine()->textMessageEngine();
    QMap<qint64, qint64> few;
    qint64 fewBytes = 0;
    bool isOverBudget = false;
    while (m_nextIndex < m_readTimestamps.size() && few.size() < MaxIdsPerCall) {
        const auto &[textMessageId, readUtcMillis] = m_readTimestamps.at(m_nextIndex);
        const TextMessage textMessage = textMessageEngine->textMessageByTextMessageId(textMessageId);
        // An id without a message costs no bytes but still takes a place in the batch.
        const qint64 bytes = textMessage.isNull() ? 0 : announcementBytes(textMessage);
        // The test for marked bytes lets the first message with a cost through, however large. An
        // entry that does not fit is not consumed: m_nextIndex stays on it, so that markForOneTurn
        // can name its id.
        if (m_markedBytes > 0 && m_markedBytes + bytes > MaxBytesPerRequest) {
            isOverBudget = true;
            break;
        }
        // With 200000 bytes gathered, a message of 100000 would pass 262144 and waits for the next
        // call. One of 300000 goes alone, because an empty batch takes any size.
        if (!few.isEmpty() && fewBytes + bytes > MaxBytesPerCall)
            break;
        few.insert(textMessageId, readUtcMillis);
        fewBytes += bytes;
        m_markedBytes += bytes;
        ++m_nextIndex;
    }
    // Entries gathered before the allowance ran out are stored too, so the count in the error text
    // holds.
    if (!few.isEmpty())
        textMessageEngine->setTextMessageReadTimestamps(userId(), few);
    return !isOverBudget;
}

void SetTextMessagesReadTimestampsRequestHandler::markForOneTurn()
{
    const TurnBudget turn(TurnBudgetMillis);
    bool isWithinBudget = true;
    do
        isWithinBudget = markNextFew();
    while (isWithinBudget && m_nextIndex < m_readTimestamps.size() && turn.hasTimeLeft());
    // This comes before the end-of-list check and may index the list, since markNextFew reports
    // false only while an entry is left. The count given is of distinct ids, as repeats are
    // already gone.
    if (!isWithinBudget) {
        finalize(new client_server_protocol::SetTextMessagesReadTimestampsResponse(m_request.requestId(),
            client_server_protocol::ResponseError(
                tooManyBytesText(m_nextIndex, m_readTimestamps.at(m_nextIndex).first))));
        return;
    }
    // An empty request ends here on its first turn, with success and no engine call to store
    // marks.
    if (m_nextIndex >= m_readTimestamps.size()) {
        finalize(new client_server_protocol::SetTextMessagesReadTimestampsResponse(
            m_request.requestId(), client_server_protocol::ResponseError()));
        return;
    }
    // The rest on a later turn, once this turn's marks are committed and their announcements released.
    continueAfterCommit(
        server()->engine(), this, &SetTextMessagesReadTimestampsRequestHandler::markForOneTurn);
}

} // namespace network_message_processor_impl
