#pragma once

#include "RequestHandler.h"
#include "text_message/read_timestamps/SetTextMessagesReadTimestampsRequest.h"

#include <QList>
#include <QtGlobal>

#include <utility>

class TextMessage;

namespace network_message_processor_impl {

// Records when the requester read messages: all now without times; each at its time (no later than now, no
// earlier than the first instant the clients know) with one time per id; nothing when the lists differ in
// length. The engine skips messages of rooms that the requester is not related to.
//
// Every message whose read time changes goes again, whole, to every connection of its room, within the turn
// that stores the mark. So the marks are stored a few at a time (at most MaxIdsPerCall messages, and no more
// than MaxBytesPerCall of them once the first is in, per engine call), and a turn stops making calls once it
// has worked TurnBudgetMillis: the rest follows on later turns, with other users' requests served between.
// One request marks at most MaxBytesPerRequest of messages (but always its first one): past that it stops and
// answers with tooManyBytesText. It answers once its last marks are stored.
class SetTextMessagesReadTimestampsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetTextMessagesReadTimestampsRequest;

    // 2022-07-23 21:00:00 UTC: a read time at or before it is raised to it.
    static constexpr qint64 EarliestReadUtcMillis = 1658610000000;
    static constexpr qsizetype MaxIdsPerCall = 10;
    static constexpr qint64 MaxBytesPerCall = 256 * 1024;
    static constexpr qint64 TurnBudgetMillis = 20;
    // What one request may make the server send to each member: about one frame.
    static constexpr qint64 MaxBytesPerRequest = RequestHandler::ResponseSizeBudget;

    explicit SetTextMessagesReadTimestampsRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

    // The bytes that announcing the message again costs, about (its text and read times).
    static qint64 announcementBytes(const TextMessage &textMessage);
    // "Too many bytes of text messages to mark as read at once: <count> ids were marked, from
    // textMessageId=<id> on none; at most <MaxBytesPerRequest> bytes".
    static QString tooManyBytesText(qsizetype markedCount, qint64 firstUnmarkedTextMessageId);

private:
    // Stores marks for up to TurnBudgetMillis; then answers or comes back on a later turn.
    void markForOneTurn();
    // Stores the next few marks; false when the request's allowance of bytes is spent.
    bool markNextFew();

    RequestType m_request;
    // Id to read time, ascending by id; a repeated id keeps its last time.
    QList<std::pair<qint64, qint64>> m_readTimestamps;
    qsizetype m_nextIndex = 0;
    qint64 m_markedBytes = 0;
};

} // namespace network_message_processor_impl
