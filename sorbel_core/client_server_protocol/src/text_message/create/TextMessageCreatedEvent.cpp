/*
 * Wraps a whole text message as a network event. TextMessageSerializer converts the message to and
 * from bytes, and the code here places those bytes in the argument list. Decoding can fail at the
 * list or at the message, and either failure gives the null event.
 */
#include "text_message/create/TextMessageCreatedEvent.h"

#include "core/TextMessageSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

TextMessageCreatedEvent::TextMessageCreatedEvent()
    : NetworkMessage(NetworkMessageType::TextMessageCreatedEvent, true)
{ }

TextMessageCreatedEvent::TextMessageCreatedEvent(const TextMessage &textMessage)
    : NetworkMessage(NetworkMessageType::TextMessageCreatedEvent, false)
    , m_textMessage(textMessage)
{ }

TextMessageCreatedEvent TextMessageCreatedEvent::fromArgs(const ArgList &args)
{
    QByteArray textMessageBytes;
    if (!args.getByteArray(0, &textMessageBytes)) {
        qCritical() << "Wrong args:" << args.toString();
        return TextMessageCreatedEvent();
    }
    TextMessage textMessage;
    // Unlike a missing element, this failure means the bytes are there but do not form a message.
    // The local message is used only after the serializer reports success.
    if (!TextMessageSerializer::fromByteArray(textMessageBytes, &textMessage)) {
        qCritical() << "Wrong args:" << args.toString();
        return TextMessageCreatedEvent();
    }
    return TextMessageCreatedEvent(textMessage);
}

ArgList TextMessageCreatedEvent::toArgs() const
{
    ArgList args;
    // Must stay the first element, since fromArgs reads index 0.
    args.appendByteArray(TextMessageSerializer::toByteArray(m_textMessage));
    // Always written empty, never read.
    args.appendByteArray(QByteArray());
    return args;
}

QString TextMessageCreatedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::TextMessageCreatedEvent::toString")),
        QString());
    // Shows whether the message printed next is real or just the default one of a null event.
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_textMessage.toString()"), m_textMessage.toString());
    return builder.toString();
}

} // namespace client_server_protocol
