/*
 * Carries everything needed to create a text message and converts it to and from a list of seven
 * elements. fromArgs addresses the elements by index while toArgs appends them in sequence, so a
 * new or moved field means changing both in step. The two enumerations travel as small integers
 * and are converted back only after every element has been read.
 */
#include "text_message/create/CreateTextMessageRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

CreateTextMessageRequest::CreateTextMessageRequest()
    : Request(NetworkMessageType::CreateTextMessageRequest)
{ }

CreateTextMessageRequest::CreateTextMessageRequest(qint32 requestId, qint64 roomId,
    qint64 parentTextMessageId, TextMessageType textMessageType, TextMarkupType textMarkupType,
    const QString &text, const QByteArray &properties)
    : Request(NetworkMessageType::CreateTextMessageRequest, requestId)
    , m_roomId(roomId)
    , m_parentTextMessageId(parentTextMessageId)
    , m_textMessageType(textMessageType)
    , m_textMarkupType(textMarkupType)
    , m_text(text)
    , m_properties(properties)
{ }

CreateTextMessageRequest CreateTextMessageRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 parentTextMessageId = 0;
    qint16 textMessageTypeValue = 0;
    qint8 textMarkupTypeValue = 0;
    QString text;
    QByteArray properties;
    // Evaluation stops at the first element that is missing or of another type, and the whole
    // request is then dropped. Each index is the position of the append in toArgs: the room id is
    // appended second and read at index 1.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId) || !args.getInt64(2, &parentTextMessageId)
        || !args.getInt16(3, &textMessageTypeValue) || !args.getInt8(4, &textMarkupTypeValue)
        || !args.getString(5, &text) || !args.getByteArray(6, &properties)) {
        qCritical() << "Wrong args:" << args.toString();
        return CreateTextMessageRequest();
    }
    // Values outside the enumerations are logged there and replaced by their defaults.
    return CreateTextMessageRequest(requestId, roomId, parentTextMessageId,
        TextMessageType::fromInt(textMessageTypeValue), TextMarkupType::fromInt(textMarkupTypeValue), text,
        properties);
}

ArgList CreateTextMessageRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    args.appendInt64(m_parentTextMessageId);
    // The casts narrow the enumeration values to their width on the wire, so message type values
    // must fit 16 bits and markup type values 8 bits. A markup value of 200, for example, would be
    // sent as -56 and not be recognized as 200 on arrival.
    args.appendInt16(qint16(m_textMessageType.value()));
    args.appendInt8(qint8(m_textMarkupType.value()));
    args.appendString(m_text);
    args.appendByteArray(m_properties);
    return args;
}

QString CreateTextMessageRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::CreateTextMessageRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_parentTextMessageId"), QString::number(m_parentTextMessageId));
    builder.add(QStringLiteral("m_textMessageType.name()"), m_textMessageType.name());
    builder.add(QStringLiteral("m_textMarkupType.name()"), m_textMarkupType.name());
    builder.add(QStringLiteral("m_text"), m_text);
    // Only the length is printed because the properties are raw bytes; the message text above is
    // printed in full.
    builder.add(QStringLiteral("m_properties.length()"), QString::number(m_properties.length()));
    return builder.toString();
}

} // namespace client_server_protocol
