/*
 * Encodes, decodes and prints the notice that a session is gone, which names the session by the
 * hash of its id alone. What toArgs writes at position 0 is what fromArgs expects there.
 */
#include "user_session/UserSessionDeletedEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

UserSessionDeletedEvent::UserSessionDeletedEvent()
    : NetworkMessage(NetworkMessageType::UserSessionDeletedEvent, true)
{ }

UserSessionDeletedEvent::UserSessionDeletedEvent(const QByteArray &userSessionIdHash)
    : NetworkMessage(NetworkMessageType::UserSessionDeletedEvent, false)
    , m_userSessionIdHash(userSessionIdHash)
{ }

UserSessionDeletedEvent UserSessionDeletedEvent::fromArgs(const ArgList &args)
{
    QByteArray userSessionIdHash;
    // Only the read itself is tested: the length of the hash is not looked at, and a failed read
    // gives the null message.
    if (!args.getByteArray(0, &userSessionIdHash)) {
        qCritical() << "Wrong args:" << args.toString();
        return UserSessionDeletedEvent();
    }
    return UserSessionDeletedEvent(userSessionIdHash);
}

ArgList UserSessionDeletedEvent::toArgs() const
{
    ArgList args;
    args.appendByteArray(m_userSessionIdHash);
    return args;
}

QString UserSessionDeletedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UserSessionDeletedEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    // The hash is raw bytes and not text, so it goes through addHex to be readable in a log.
    builder.addHex(QStringLiteral("m_userSessionIdHash"), m_userSessionIdHash);
    return builder.toString();
}

} // namespace client_server_protocol
