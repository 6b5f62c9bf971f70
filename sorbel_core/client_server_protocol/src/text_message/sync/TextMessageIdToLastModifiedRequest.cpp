/*
 * Carries a room id and a text message id range between their typed form and an argument list.
 * fromArgs reads four elements by index and toArgs appends them in that same order, so a change to
 * one needs the matching change in the other. The range has no element of its own: it is split
 * into first and last id for writing and joined again on reading.
 */
#include "text_message/sync/TextMessageIdToLastModifiedRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

TextMessageIdToLastModifiedRequest::TextMessageIdToLastModifiedRequest()
    : Request(NetworkMessageType::TextMessageIdToLastModifiedRequest)
{ }

TextMessageIdToLastModifiedRequest::TextMessageIdToLastModifiedRequest(
    qint32 requestId, qint64 roomId, const EntityIdRange &textMessageIdRange)
    : Request(NetworkMessageType::TextMessageIdToLastModifiedRequest, requestId)
    , m_roomId(roomId)
    , m_textMessageIdRange(textMessageIdRange)
{ }

TextMessageIdToLastModifiedRequest TextMessageIdToLastModifiedRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 firstTextMessageId = 0;
    qint64 lastTextMessageId = 0;
    // A failed read ends the chain and leads to the null request, so partly filled locals never
    // leave this method.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId) || !args.getInt64(2, &firstTextMessageId)
        || !args.getInt64(3, &lastTextMessageId)) {
        qCritical() << "Wrong args:" << args.toString();
        return TextMessageIdToLastModifiedRequest();
    }
    // For example, [7, 42, 100, 199] becomes request 7 for room 42 with the ids 100 to 199.
    return TextMessageIdToLastModifiedRequest(
        requestId, roomId, EntityIdRange(firstTextMessageId, lastTextMessageId));
}

ArgList TextMessageIdToLastModifiedRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    args.appendInt64(m_textMessageIdRange.firstEntityId());
    args.appendInt64(m_textMessageIdRange.lastEntityId());
    return args;
}

QString TextMessageIdToLastModifiedRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TextMessageIdToLastModifiedRequest::toString")),
        QString());
    // The builder gets no base class text here, so the null flag and the request id are added by
    // hand; the responses pass Response::toString() instead.
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_textMessageIdRange.toString()"), m_textMessageIdRange.toString());
    return builder.toString();
}

} // namespace client_server_protocol
