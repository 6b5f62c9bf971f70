/*
 * Converts the request for a room's newest messages above a given id between its object form and a
 * four-element argument list. toArgs and fromArgs mirror each other by index, and toString prints
 * the same values for logs. A list that cannot be read is logged and replaced by the
 * default-constructed request, so isNull() has to be tested before the fields are used.
 */
#include "text_message/sync/LatestTextMessagesInRoomRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

LatestTextMessagesInRoomRequest::LatestTextMessagesInRoomRequest()
    : Request(NetworkMessageType::LatestTextMessagesInRoomRequest)
{ }

// Stores the values as given. Neither this constructor nor fromArgs checks their range, so a zero
// or negative limit reaches the code that handles the request.
LatestTextMessagesInRoomRequest::LatestTextMessagesInRoomRequest(
    qint32 requestId, qint64 roomId, qint64 greaterThanTextMessageId, qint32 maxTextMessagesLimit)
    : Request(NetworkMessageType::LatestTextMessagesInRoomRequest, requestId)
    , m_roomId(roomId)
    , m_greaterThanTextMessageId(greaterThanTextMessageId)
    , m_maxTextMessagesLimit(maxTextMessagesLimit)
{ }

LatestTextMessagesInRoomRequest LatestTextMessagesInRoomRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 greaterThanTextMessageId = 0;
    qint32 maxTextMessagesLimit = 0;
    // The first element that cannot be read ends the chain. Values already read exist just in the
    // locals, so the returned request holds none of them.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId)
        || !args.getInt64(2, &greaterThanTextMessageId) || !args.getInt32(3, &maxTextMessagesLimit)) {
        qCritical() << "Wrong args:" << args.toString();
        return LatestTextMessagesInRoomRequest();
    }
    return LatestTextMessagesInRoomRequest(requestId, roomId, greaterThanTextMessageId, maxTextMessagesLimit);
}

ArgList LatestTextMessagesInRoomRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    // The room id and this id are both Int64. Swapping them on one side only would still parse and
    // would silently exchange their meaning, so a change of order has to be made in fromArgs as
    // well.
    args.appendInt64(m_greaterThanTextMessageId);
    args.appendInt32(m_maxTextMessagesLimit);
    return args;
}

QString LatestTextMessagesInRoomRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::LatestTextMessagesInRoomRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_greaterThanTextMessageId"), QString::number(m_greaterThanTextMessageId));
    builder.add(QStringLiteral("m_maxTextMessagesLimit"), QString::number(m_maxTextMessagesLimit));
    return builder.toString();
}

} // namespace client_server_protocol
