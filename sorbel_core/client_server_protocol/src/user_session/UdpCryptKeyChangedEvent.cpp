/*
 * Turns the message carrying a datagram key into an argument list and back, and prints it. toArgs
 * writes the key as the sole element and fromArgs reads it from that same place; a list that does
 * not fit becomes the null message.
 */
#include "user_session/UdpCryptKeyChangedEvent.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

namespace {

constexpr int UdpCryptKeyPosition = 0;

} // namespace

UdpCryptKeyChangedEvent::UdpCryptKeyChangedEvent()
    : NetworkMessage(NetworkMessageType::UdpCryptKeyChangedEvent, true)
{ }

UdpCryptKeyChangedEvent::UdpCryptKeyChangedEvent(const QByteArray &udpCryptKey)
    : NetworkMessage(NetworkMessageType::UdpCryptKeyChangedEvent, false)
    , m_udpCryptKey(udpCryptKey)
{ }

UdpCryptKeyChangedEvent UdpCryptKeyChangedEvent::fromArgs(const ArgList &args)
{
    QByteArray udpCryptKey;
    // No length is checked here, so an empty key is told by its size and not by isNull().
    if (!args.getByteArray(UdpCryptKeyPosition, &udpCryptKey)) {
        // A list that failed to read may still hold key bytes, so the log takes the form without
        // texts where sibling messages print args.toString().
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return UdpCryptKeyChangedEvent();
    }
    return UdpCryptKeyChangedEvent(udpCryptKey);
}

ArgList UdpCryptKeyChangedEvent::toArgs() const
{
    ArgList args;
    args.appendByteArray(m_udpCryptKey);
    return args;
}

QString UdpCryptKeyChangedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UdpCryptKeyChangedEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_udpCryptKey.size()"), QString::number(m_udpCryptKey.size()));
    return builder.toString();
}

} // namespace client_server_protocol
