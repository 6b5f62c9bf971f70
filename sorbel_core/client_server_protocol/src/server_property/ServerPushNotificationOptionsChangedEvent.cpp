/*
 * Wraps a push options record as the sole argument of an event and unwraps it on the other side.
 * An event answers no request, so there is no id here and nothing to match it with. The null state
 * belongs to two levels: the event itself can be null, and so can the record inside it.
 */
#include "server_property/ServerPushNotificationOptionsChangedEvent.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

// The true passed to the base sets this event apart from one built with options, which passes
// false even when those options are the null record. fromArgs() relies on this to report a refused
// list.
ServerPushNotificationOptionsChangedEvent::ServerPushNotificationOptionsChangedEvent()
    : NetworkMessage(NetworkMessageType::ServerPushNotificationOptionsChangedEvent, true)
{ }

ServerPushNotificationOptionsChangedEvent::ServerPushNotificationOptionsChangedEvent(
    const ServerPushNotificationOptions &serverPushNotificationOptions)
    : NetworkMessage(NetworkMessageType::ServerPushNotificationOptionsChangedEvent, false)
    , m_serverPushNotificationOptions(serverPushNotificationOptions)
{ }

ServerPushNotificationOptionsChangedEvent ServerPushNotificationOptionsChangedEvent::fromArgs(
    const ArgList &args)
{
    ArgReader reader(args);
    const QByteArray serverPushNotificationOptionsBytes = reader.readByteArray();
    if (reader.hasError()) {
        // A refused list may hold its secret anywhere: no text or bytes, only kinds and lengths.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return ServerPushNotificationOptionsChangedEvent();
    }
    // Only the outer list has been checked so far. Bytes the record cannot read do not make the
    // event null: the result is a normal event around a null record.
    return ServerPushNotificationOptionsChangedEvent(
        ServerPushNotificationOptions::fromByteArray(serverPushNotificationOptionsBytes));
}

ArgList ServerPushNotificationOptionsChangedEvent::toArgs() const
{
    // The list has one element in either case. For the null record that is a byte array of length
    // 0; leaving it out would make fromArgs() find nothing to read.
    ArgList args;
    // The null record travels as no bytes, so that it reads back as the null record.
    args.appendByteArray(m_serverPushNotificationOptions.isNull()
            ? QByteArray()
            : m_serverPushNotificationOptions.toByteArray());
    return args;
}

QString ServerPushNotificationOptionsChangedEvent::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(
            QStringLiteral("client_server_protocol::ServerPushNotificationOptionsChangedEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_serverPushNotificationOptions.toString()"),
        m_serverPushNotificationOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
