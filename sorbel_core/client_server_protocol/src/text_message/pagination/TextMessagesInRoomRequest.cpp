/*
 * Converts the request for one page of a room's messages between its object form and an argument
 * list. Reading accepts two layouts, with and without a parent id, while writing produces just the
 * longer one. Both layouts meet in the same local variables, so the rest of the program sees one
 * kind of request. A list that fits neither is logged and becomes the default-constructed request.
 */
#include "text_message/pagination/TextMessagesInRoomRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

TextMessagesInRoomRequest::TextMessagesInRoomRequest()
    : Request(NetworkMessageType::TextMessagesInRoomRequest)
{ }

TextMessagesInRoomRequest::TextMessagesInRoomRequest(qint32 requestId, qint64 roomId,
    qint64 parentTextMessageId, qint64 boundaryTextMessageId, qint32 maxTextMessagesLimit,
    Direction direction)
    : Request(NetworkMessageType::TextMessagesInRoomRequest, requestId)
    , m_roomId(roomId)
    , m_parentTextMessageId(parentTextMessageId)
    , m_boundaryTextMessageId(boundaryTextMessageId)
    , m_maxTextMessagesLimit(maxTextMessagesLimit)
    , m_direction(direction)
{ }

TextMessagesInRoomRequest TextMessagesInRoomRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 parentTextMessageId = 0;
    qint64 boundaryTextMessageId = 0;
    qint32 maxTextMessagesLimit = 0;
    bool isNext = false;
    bool ok = args.getInt32(0, &requestId) && args.getInt64(1, &roomId);
    // The two layouts differ in what stands at index 3. [7, 40, 900, 50, true] has the Int32 limit
    // 50 there, so 900 is the boundary and the parent stays 0. [7, 40, 12, 900, 50, true] has the
    // Int64 boundary 900 there, so 12 is the parent. Changing the width of either element would
    // break this test.
    if (ok && args.typeAt(3) == ArgType::Int64) {
        // The list this class writes, with the parent id.
        ok = args.getInt64(2, &parentTextMessageId) && args.getInt64(3, &boundaryTextMessageId)
            && args.getInt32(4, &maxTextMessagesLimit) && args.getBool(5, &isNext);
    } else if (ok) {
        // The clients' list: no parent id.
        ok = args.getInt64(2, &boundaryTextMessageId) && args.getInt32(3, &maxTextMessagesLimit)
            && args.getBool(4, &isNext);
    }
    // Reached from the two leading reads as well as from both layouts. Values read before the
    // failure are dropped with the locals, so no half-filled request gets out.
    if (!ok) {
        qCritical() << "Wrong args:" << args.toString();
        return TextMessagesInRoomRequest();
    }
    return TextMessagesInRoomRequest(requestId, roomId, parentTextMessageId, boundaryTextMessageId,
        maxTextMessagesLimit, isNext ? Direction::Next : Direction::Previous);
}

ArgList TextMessagesInRoomRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    // Written even when it is 0: this keeps the Int64 boundary id at index 3, where fromArgs looks
    // to recognise the longer layout.
    args.appendInt64(m_parentTextMessageId);
    args.appendInt64(m_boundaryTextMessageId);
    args.appendInt32(m_maxTextMessagesLimit);
    // The direction travels as a Bool, true for Next, and fromArgs maps it back the same way. A
    // third Direction value would be written as false and read back as Previous.
    args.appendBool(m_direction == Direction::Next);
    return args;
}

QString TextMessagesInRoomRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TextMessagesInRoomRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_parentTextMessageId"), QString::number(m_parentTextMessageId));
    builder.add(QStringLiteral("m_boundaryTextMessageId"), QString::number(m_boundaryTextMessageId));
    builder.add(QStringLiteral("m_maxTextMessagesLimit"), QString::number(m_maxTextMessagesLimit));
    builder.add(QStringLiteral("m_direction"),
        m_direction == Direction::Next ? QStringLiteral("Next") : QStringLiteral("Previous"));
    return builder.toString();
}

} // namespace client_server_protocol
