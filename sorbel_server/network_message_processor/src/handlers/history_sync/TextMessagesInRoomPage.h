#pragma once

#include "AttachmentSet.h"
#include "TcpOutgoingMessage.h"
#include "TextMessage.h"
#include "handlers/history_sync/TextMessageResponseBudget.h"
#include "text_message/pagination/TextMessagesInRoomRequest.h"
#include "text_message/pagination/TextMessagesInRoomResponse.h"

#include <QList>
#include <QMap>
#include <QtGlobal>

#include <memory>

namespace network_message_processor_impl {

// One window of a room or a discussion as it is put together: messages offered nearest to the
// boundary first are taken, with their attachments and comment counts, while the response
// budget (TextMessageResponseBudget) lets them in; the first message turned away ends the
// window. Built the same way on the main thread or on a pool thread, from the same messages
// it is the same page to the byte.
class TextMessagesInRoomPage
{
public:
    // A message read for the window, with what the page takes of it.
    struct Candidate
    {
        TextMessage textMessage;
        AttachmentSet attachments;
        qint32 commentCount = 0;
    };

    // See TextMessageResponseBudget::setTextUnitBound; negative: no such bound.
    explicit TextMessagesInRoomPage(qint64 textUnitBound = -1);

    // Takes the message in when it fits; false when the window ends here (the message was
    // turned away, or the texts' bound leaves room for no further message).
    bool offer(const Candidate &candidate);
    // The page as the answer to the request.
    std::unique_ptr<client_server_protocol::TextMessagesInRoomResponse> createResponse(
        const client_server_protocol::TextMessagesInRoomRequest &request) const;
    // The page built from the candidates and encoded, on the calling thread: the frame is its
    // only copy (what stands for the message is its header without content).
    static TcpOutgoingMessagePointer encode(
        const client_server_protocol::TextMessagesInRoomRequest &request, const QList<Candidate> &candidates);

    // The least bytes a message takes in the page beside its attachments: its text's UTF-16
    // units (each at least one byte of its written form) and the element's overhead. Messages
    // read while the sum of these stays within the budget are all a window can take, and one
    // more.
    static qint64 leastBytesOf(const TextMessage &textMessage);
    // Whether a window whose messages read so far take at least this many bytes can take no
    // further message.
    static bool isBudgetPassedBy(qint64 leastBytes);

private:
    TextMessageResponseBudget m_budget;
    QList<TextMessage> m_textMessages;
    AttachmentSet m_attachments;
    QMap<qint64, qint32> m_commentCountByMessageId;
};

} // namespace network_message_processor_impl
