/*
 * Carries a changed text message as a network event, leaving the encoding of the message itself to
 * TextMessageSerializer. Being an event, it has no request id, and its constructors set the null
 * flag directly. Decoding can fail at the list or at the message bytes, and both cases log the
 * list and return the null event.
 */
#include "text_message/update/TextMessageChangedEvent.h"

#include "core/TextMessageSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

TextMessageChangedEvent::TextMessageChangedEvent()
    : NetworkMessage(NetworkMessageType::TextMessageChangedEvent, true)
{ }

TextMessageChangedEvent::TextMessageChangedEvent(const TextMessage &textMessage)
    : NetworkMessage(NetworkMessageType::TextMessageChangedEvent, false)
    , m_textMessage(textMessage)
{ }

TextMessageChangedEvent TextMessageChangedEvent::fromArgs(const ArgList &args)
{
    QByteArray textMessageBytes;
    if (!args.getByteArray(0, &textMessageBytes)) {
        qCritical() << "Wrong args:" << args.toString();
        return TextMessageChangedEvent();
    }
    TextMessage textMessage;
    // The first element can be a proper byte array and still not hold a message. The local object
    // is discarded on failure, so a half-filled message never leaves this method.
    if (!TextMessageSerializer::fromByteArray(textMessageBytes, &textMessage)) {
        qCritical() << "Wrong args:" << args.toString();
        return TextMessageChangedEvent();
    }
    return TextMessageChangedEvent(textMessage);
}

ArgList TextMessageChangedEvent::toArgs() const
{
    ArgList args;
    // Has to stay the first element, since fromArgs fetches it by index 0.
    args.appendByteArray(TextMessageSerializer::toByteArray(m_textMessage));
    // Always written empty, never read.
    args.appendByteArray(QByteArray());
    return args;
}

QString TextMessageChangedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::TextMessageChangedEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_textMessage.toString()"), m_textMessage.toString());
    return builder.toString();
}

} // namespace client_server_protocol
