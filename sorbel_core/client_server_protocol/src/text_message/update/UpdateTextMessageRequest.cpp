/*
 * Carries an edit of a text message, with its type, markup, text and properties, between typed
 * fields and the network argument list. Unlike the sibling requests that read in sequence,
 * fromArgs fetches elements by fixed index, so inserting an element in toArgs shifts the indices
 * after it. The properties stay raw bytes throughout and are not checked here.
 */
#include "text_message/update/UpdateTextMessageRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

UpdateTextMessageRequest::UpdateTextMessageRequest()
    : Request(NetworkMessageType::UpdateTextMessageRequest)
{ }

UpdateTextMessageRequest::UpdateTextMessageRequest(qint32 requestId, qint64 textMessageId,
    TextMessageType textMessageType, TextMarkupType textMarkupType, const QString &text,
    const QByteArray &properties)
    : Request(NetworkMessageType::UpdateTextMessageRequest, requestId)
    , m_textMessageId(textMessageId)
    , m_textMessageType(textMessageType)
    , m_textMarkupType(textMarkupType)
    , m_text(text)
    , m_properties(properties)
{ }

UpdateTextMessageRequest UpdateTextMessageRequest::fromArgs(const ArgList &args)
{
    // These starting values serve as initialisation and are not defaults for absent elements: a
    // missing one fails the whole decode.
    qint32 requestId = 0;
    qint64 textMessageId = 0;
    qint16 textMessageTypeValue = 0;
    qint8 textMarkupTypeValue = 0;
    QString text;
    QByteArray properties;
    // Indices 0 to 5 follow the append order in toArgs. Evaluation stops at the first failure, so
    // later locals may be untouched, which does no harm as the branch discards them.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &textMessageId)
        || !args.getInt16(2, &textMessageTypeValue) || !args.getInt8(3, &textMarkupTypeValue)
        || !args.getString(4, &text) || !args.getByteArray(5, &properties)) {
        qCritical() << "Wrong args:" << args.toString();
        return UpdateTextMessageRequest();
    }
    // Values outside the enumerations are logged there and replaced by their defaults.
    return UpdateTextMessageRequest(requestId, textMessageId, TextMessageType::fromInt(textMessageTypeValue),
        TextMarkupType::fromInt(textMarkupTypeValue), text, properties);
}

ArgList UpdateTextMessageRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_textMessageId);
    // The type takes 16 bits and the markup 8, matching getInt16(2) and getInt8(3); swapping the
    // two lines would make decoding fail.
    args.appendInt16(qint16(m_textMessageType.value()));
    args.appendInt8(qint8(m_textMarkupType.value()));
    args.appendString(m_text);
    args.appendByteArray(m_properties);
    return args;
}

QString UpdateTextMessageRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UpdateTextMessageRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_textMessageId"), QString::number(m_textMessageId));
    builder.add(QStringLiteral("m_textMessageType.name()"), m_textMessageType.name());
    builder.add(QStringLiteral("m_textMarkupType.name()"), m_textMarkupType.name());
    builder.add(QStringLiteral("m_text"), m_text);
    // Gives the byte count, as the content is unparsed here; the text above is printed in full.
    builder.add(QStringLiteral("m_properties.size()"), QString::number(m_properties.size()));
    return builder.toString();
}

} // namespace client_server_protocol
