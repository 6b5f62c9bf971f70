#pragma once

#include "AttachmentSet.h"
#include "TextMessageSet.h"
#include "core/Response.h"

#include <QByteArray>
#include <QMap>

namespace client_server_protocol {

// Answers a TextMessagesInRoomRequest: one page of text messages with their attachments
// and, for each message, the number of its comments. Arguments: [Int32 request id, Int64
// room id, Int64 parent message id, ByteArray text messages (set form of
// TextMessageSerializer), ByteArray attachments (set form of AttachmentSerializer),
// ByteArray comment counts]. The comment counts are the bytes of an argument list [Int32 n,
// then n times Int64 text message id and Int32 count], in ascending id. The response carries
// no error element and so cannot report a failure.
class TextMessagesInRoomResponse : public Response
{
public:
    TextMessagesInRoomResponse();
    TextMessagesInRoomResponse(qint32 requestId, qint64 roomId, qint64 parentMessageId,
        const TextMessageSet &textMessages, const AttachmentSet &attachments,
        const QMap<qint64, qint32> &commentCountByMessageId);
    TextMessagesInRoomResponse(const TextMessagesInRoomResponse &other) = default;

    static TextMessagesInRoomResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    qint64 parentMessageId() const { return m_parentMessageId; }
    const TextMessageSet &textMessages() const { return m_textMessages; }
    const AttachmentSet &attachments() const { return m_attachments; }
    const QMap<qint64, qint32> &commentCountByMessageId() const { return m_commentCountByMessageId; }

private:
    static QByteArray commentCountsToByteArray(const QMap<qint64, qint32> &commentCounts);
    static bool commentCountsFromByteArray(const QByteArray &bytes, QMap<qint64, qint32> *out);

    qint64 m_roomId = 0;
    qint64 m_parentMessageId = 0;
    TextMessageSet m_textMessages;
    AttachmentSet m_attachments;
    QMap<qint64, qint32> m_commentCountByMessageId;
};

} // namespace client_server_protocol
