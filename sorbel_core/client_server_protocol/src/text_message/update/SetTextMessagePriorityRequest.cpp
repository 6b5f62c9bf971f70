/*
 * Carries a change of message priority between typed fields and the network argument list. toArgs
 * and fromArgs form a pair that agrees on order and width: a 32-bit request id, a 64-bit message
 * id and an 8-bit priority number. Unreadable lists produce the null request, and unknown priority
 * numbers produce a usable one with the default priority.
 */
#include "text_message/update/SetTextMessagePriorityRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetTextMessagePriorityRequest::SetTextMessagePriorityRequest()
    : Request(NetworkMessageType::SetTextMessagePriorityRequest)
{ }

SetTextMessagePriorityRequest::SetTextMessagePriorityRequest(
    qint32 requestId, qint64 textMessageId, TextMessagePriority textMessagePriority)
    : Request(NetworkMessageType::SetTextMessagePriorityRequest, requestId)
    , m_textMessageId(textMessageId)
    , m_textMessagePriority(textMessagePriority)
{ }

// Reads the elements first, checks once, and converts the number last. A list with priority number
// 100, if the enumeration has no such value, still yields a request with its ids intact and
// priority Normal.
SetTextMessagePriorityRequest SetTextMessagePriorityRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 textMessageId = reader.readInt64();
    const qint8 value = reader.readInt8();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return SetTextMessagePriorityRequest();
    }
    return SetTextMessagePriorityRequest(requestId, textMessageId, TextMessagePriority::fromInt(value));
}

ArgList SetTextMessagePriorityRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_textMessageId);
    // The width has to equal that of readInt8 above, as the elements are typed.
    args.appendInt8(qint8(m_textMessagePriority.value()));
    return args;
}

QString SetTextMessagePriorityRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetTextMessagePriorityRequest::toString")),
        QString());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_textMessageId"), QString::number(m_textMessageId));
    builder.add(QStringLiteral("m_textMessagePriority.name()"), m_textMessagePriority.name());
    return builder.toString();
}

} // namespace client_server_protocol
