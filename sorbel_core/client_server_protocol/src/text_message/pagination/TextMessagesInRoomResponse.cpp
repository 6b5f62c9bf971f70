/*
 * Converts one page of messages, with attachments and comment counts, between its object form and
 * an argument list. The outer list holds three plain ids and three byte arrays. The messages and
 * attachments are packed by their own serializers, while the comment counts are packed here as a
 * second argument list nested in the last byte array. Reading is all or nothing: a fault in the
 * outer list or in one of the nested parts gives the default-constructed response.
 */
#include "text_message/pagination/TextMessagesInRoomResponse.h"

#include "core/AttachmentSerializer.h"
#include "core/TextMessageSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

#include <limits>

namespace client_server_protocol {

TextMessagesInRoomResponse::TextMessagesInRoomResponse()
    : Response(NetworkMessageType::TextMessagesInRoomResponse)
{ }

// The default ResponseError goes to the base on reading too, since fromArgs builds its result
// through this constructor and the list has no element for an error.
TextMessagesInRoomResponse::TextMessagesInRoomResponse(qint32 requestId, qint64 roomId,
    qint64 parentMessageId, const TextMessageSet &textMessages, const AttachmentSet &attachments,
    const QMap<qint64, qint32> &commentCountByMessageId)
    : Response(NetworkMessageType::TextMessagesInRoomResponse, requestId, ResponseError())
    , m_roomId(roomId)
    , m_parentMessageId(parentMessageId)
    , m_textMessages(textMessages)
    , m_attachments(attachments)
    , m_commentCountByMessageId(commentCountByMessageId)
{ }

TextMessagesInRoomResponse TextMessagesInRoomResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 parentMessageId = 0;
    QByteArray textMessagesBytes;
    QByteArray attachmentsBytes;
    QByteArray commentCountsBytes;
    TextMessageSet textMessages;
    AttachmentSet attachments;
    QMap<qint64, qint32> commentCountByMessageId;
    // The order matters: all six outer elements are fetched before the first nested decoder runs,
    // so a list with a missing or wrong element is refused without unpacking messages or
    // attachments.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId) || !args.getInt64(2, &parentMessageId)
        || !args.getByteArray(3, &textMessagesBytes) || !args.getByteArray(4, &attachmentsBytes)
        || !args.getByteArray(5, &commentCountsBytes)
        || !TextMessageSerializer::fromByteArray(textMessagesBytes, &textMessages)
        || !AttachmentSerializer::fromByteArray(attachmentsBytes, &attachments)
        || !commentCountsFromByteArray(commentCountsBytes, &commentCountByMessageId)) {
        qCritical() << "Wrong args:" << args.toString();
        return TextMessagesInRoomResponse();
    }
    return TextMessagesInRoomResponse(
        requestId, roomId, parentMessageId, textMessages, attachments, commentCountByMessageId);
}

ArgList TextMessagesInRoomResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    args.appendInt64(m_parentMessageId);
    args.appendByteArray(
        TextMessageSerializer::toByteArray(m_textMessages, std::numeric_limits<qint32>::max()));
    args.appendByteArray(AttachmentSerializer::toByteArray(m_attachments));
    args.appendByteArray(commentCountsToByteArray(m_commentCountByMessageId));
    return args;
}

QString TextMessagesInRoomResponse::toString() const
{
    // The base class supplies its own part of the text, so just the fields of this class are
    // added, with the collections shown by size and not by content.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TextMessagesInRoomResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_parentMessageId"), QString::number(m_parentMessageId));
    builder.add(QStringLiteral("m_textMessages.size()"), QString::number(m_textMessages.size()));
    builder.add(QStringLiteral("m_attachments.size()"), QString::number(m_attachments.size()));
    builder.add(QStringLiteral("m_commentCountByMessageId.size()"),
        QString::number(m_commentCountByMessageId.size()));
    return builder.toString();
}

// Flattens the map into 1 + 2n elements. For the counts {5: 2, 9: 0} the list is [2, 5, 2, 9, 0]:
// two pairs, then id 5 with 2 comments and id 9 with none. An empty map still writes its count,
// giving [0], which the reader needs at index 0.
QByteArray TextMessagesInRoomResponse::commentCountsToByteArray(const QMap<qint64, qint32> &commentCounts)
{
    ArgList args;
    args.appendInt32(qint32(commentCounts.size()));
    for (auto it = commentCounts.cbegin(); it != commentCounts.cend(); ++it) {
        args.appendInt64(it.key());
        args.appendInt32(it.value());
    }
    return args.toByteArray();
}

// Fills a local map and assigns it to *out after the last pair has been read, so on false the
// caller's map is unchanged.
bool TextMessagesInRoomResponse::commentCountsFromByteArray(
    const QByteArray &bytes, QMap<qint64, qint32> *out)
{
    ArgList args;
    qint32 count = 0;
    // A count of 0 is valid and gives an empty map; a negative one is refused, as the loop would
    // otherwise skip it and report success.
    if (!ArgList::fromByteArray(bytes, &args) || !args.getInt32(0, &count) || count < 0) {
        return false;
    }
    // The count is the peer's word: it sizes nothing, and a list shorter than it fails at
    // its first missing pair.
    QMap<qint64, qint32> commentCounts;
    // k is 64 bits wide because of the index arithmetic below: with a count of 2147483647 the last
    // index would be 4294967294, which does not fit in a qint32.
    for (qint64 k = 0; k < count; ++k) {
        qint64 textMessageId = 0;
        qint32 commentCount = 0;
        // Index 0 holds the count, so pair 0 is at 1 and 2, and pair 1 at 3 and 4. Elements after
        // the last counted pair are ignored.
        if (!args.getInt64(1 + 2 * k, &textMessageId) || !args.getInt32(2 + 2 * k, &commentCount)) {
            return false;
        }
        // An id that comes again replaces the earlier count.
        commentCounts.insert(textMessageId, commentCount);
    }
    *out = commentCounts;
    return true;
}

} // namespace client_server_protocol
