/*
 * Carries a change of message type between typed fields and the network argument list. The type
 * number travels in 16 bits, where the status and priority requests use 8, and both directions
 * have to keep that width. A list that cannot be read becomes the null request; an unknown type
 * number is replaced by the default during conversion.
 */
#include "text_message/update/SetTextMessageTypeRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetTextMessageTypeRequest::SetTextMessageTypeRequest()
    : Request(NetworkMessageType::SetTextMessageTypeRequest)
{ }

SetTextMessageTypeRequest::SetTextMessageTypeRequest(
    qint32 requestId, qint64 textMessageId, TextMessageType textMessageType)
    : Request(NetworkMessageType::SetTextMessageTypeRequest, requestId)
    , m_textMessageId(textMessageId)
    , m_textMessageType(textMessageType)
{ }

SetTextMessageTypeRequest SetTextMessageTypeRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 textMessageId = reader.readInt64();
    // Reading this with readInt8 would not match the element that toArgs writes.
    const qint16 value = reader.readInt16();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return SetTextMessageTypeRequest();
    }
    // The fallback happens after the error check, so isNull() does not reveal that the type was
    // replaced by Regular.
    return SetTextMessageTypeRequest(requestId, textMessageId, TextMessageType::fromInt(value));
}

ArgList SetTextMessageTypeRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_textMessageId);
    args.appendInt16(qint16(m_textMessageType.value()));
    return args;
}

QString SetTextMessageTypeRequest::toString() const
{
    // The printed class name is derived from this literal, so renaming the class means editing the
    // text by hand.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetTextMessageTypeRequest::toString")),
        QString());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_textMessageId"), QString::number(m_textMessageId));
    builder.add(QStringLiteral("m_textMessageType.name()"), m_textMessageType.name());
    return builder.toString();
}

} // namespace client_server_protocol
