/*
 * Converts the answer holding a room's newest messages and their attachments between its object
 * form and a five-element argument list. The messages and attachments are packed by their
 * serializers into byte arrays, with an unused element between them that keeps the attachments at
 * index 4. Reading succeeds as a whole or gives the default-constructed response, so messages
 * never come out without the attachments sent with them.
 */
#include "text_message/sync/LatestTextMessagesInRoomResponse.h"

#include "core/AttachmentSerializer.h"
#include "core/TextMessageSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

#include <limits>

namespace client_server_protocol {

LatestTextMessagesInRoomResponse::LatestTextMessagesInRoomResponse()
    : Response(NetworkMessageType::LatestTextMessagesInRoomResponse)
{ }

// Reading goes through this constructor as well, so a decoded response also carries a default
// ResponseError.
LatestTextMessagesInRoomResponse::LatestTextMessagesInRoomResponse(
    qint32 requestId, qint64 roomId, const TextMessageSet &textMessages, const AttachmentSet &attachments)
    : Response(NetworkMessageType::LatestTextMessagesInRoomResponse, requestId, ResponseError())
    , m_roomId(roomId)
    , m_textMessages(textMessages)
    , m_attachments(attachments)
{ }

LatestTextMessagesInRoomResponse LatestTextMessagesInRoomResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    QByteArray textMessagesBytes;
    QByteArray attachmentsBytes;
    TextMessageSet textMessages;
    AttachmentSet attachments;
    // Element 3 is not looked at.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId)
        || !args.getByteArray(2, &textMessagesBytes) || !args.getByteArray(4, &attachmentsBytes)
        || !TextMessageSerializer::fromByteArray(textMessagesBytes, &textMessages)
        || !AttachmentSerializer::fromByteArray(attachmentsBytes, &attachments)) {
        // Reached for a wrong outer element and also when a serializer refuses its bytes; messages
        // that were already decoded are then dropped.
        qCritical() << "Wrong args:" << args.toString();
        return LatestTextMessagesInRoomResponse();
    }
    return LatestTextMessagesInRoomResponse(requestId, roomId, textMessages, attachments);
}

ArgList LatestTextMessagesInRoomResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    args.appendByteArray(
        TextMessageSerializer::toByteArray(m_textMessages, std::numeric_limits<qint32>::max()));
    // Always written empty, never read.
    args.appendByteArray(QByteArray());
    // Has to be the fifth element. Without the empty one before it, the attachments would land at
    // index 3 and fromArgs, which reads index 4, would refuse the list.
    args.appendByteArray(AttachmentSerializer::toByteArray(m_attachments));
    return args;
}

QString LatestTextMessagesInRoomResponse::toString() const
{
    // The base class's text comes first, then this class's fields; messages and attachments appear
    // as sizes only.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::LatestTextMessagesInRoomResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_textMessages.size()"), QString::number(m_textMessages.size()));
    builder.add(QStringLiteral("m_attachments.size()"), QString::number(m_attachments.size()));
    return builder.toString();
}

} // namespace client_server_protocol
