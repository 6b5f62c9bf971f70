/*
 * Announces changed self-registration options as a message with one argument, the options bytes,
 * and no request id. fromArgs() and toArgs() mirror each other around that argument. A list that
 * does not fit gives a null event, while options bytes that cannot be read give an ordinary event
 * around a null record.
 */
#include "server_property/UserSelfRegistrationOptionsChangedEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

UserSelfRegistrationOptionsChangedEvent::UserSelfRegistrationOptionsChangedEvent()
    : NetworkMessage(NetworkMessageType::UserSelfRegistrationOptionsChangedEvent, true)
{ }

// The false marks the event as not null whatever the record holds, so passing in a null record
// does not make a null event.
UserSelfRegistrationOptionsChangedEvent::UserSelfRegistrationOptionsChangedEvent(
    const UserSelfRegistrationOptions &userSelfRegistrationOptions)
    : NetworkMessage(NetworkMessageType::UserSelfRegistrationOptionsChangedEvent, false)
    , m_userSelfRegistrationOptions(userSelfRegistrationOptions)
{ }

UserSelfRegistrationOptionsChangedEvent UserSelfRegistrationOptionsChangedEvent::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const QByteArray userSelfRegistrationOptionsBytes = reader.readByteArray();
    // Must stay ahead of the conversion below. Otherwise a failed read could pass for an event
    // that carries the null record.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return UserSelfRegistrationOptionsChangedEvent();
    }
    return UserSelfRegistrationOptionsChangedEvent(
        UserSelfRegistrationOptions::fromByteArray(userSelfRegistrationOptionsBytes));
}

ArgList UserSelfRegistrationOptionsChangedEvent::toArgs() const
{
    ArgList args;
    // The null record travels as no bytes, so that it reads back as the null record.
    args.appendByteArray(
        m_userSelfRegistrationOptions.isNull() ? QByteArray() : m_userSelfRegistrationOptions.toByteArray());
    return args;
}

QString UserSelfRegistrationOptionsChangedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UserSelfRegistrationOptionsChangedEvent::toString")),
        QString());
    // Prints the null mark of the event. The state of the record is left to the text of the next
    // item.
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(
        QStringLiteral("m_userSelfRegistrationOptions.toString()"), m_userSelfRegistrationOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
