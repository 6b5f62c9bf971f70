/*
 * Sends the changed description of a session as a single byte array and restores it on arrival.
 * The event holds the full new description, not a difference to the former one. The serializer
 * owns the layout of the bytes, while fromArgs decides whether the message is null.
 */
#include "user_session/UserSessionInfoChangedEvent.h"

#include "impl/UserSessionInfoSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

UserSessionInfoChangedEvent::UserSessionInfoChangedEvent()
    : NetworkMessage(NetworkMessageType::UserSessionInfoChangedEvent, true)
{ }

UserSessionInfoChangedEvent::UserSessionInfoChangedEvent(const UserSessionInfo &userSessionInfo)
    : NetworkMessage(NetworkMessageType::UserSessionInfoChangedEvent, false)
    , m_userSessionInfo(userSessionInfo)
{ }

UserSessionInfoChangedEvent UserSessionInfoChangedEvent::fromArgs(const ArgList &args)
{
    QByteArray infoBytes;
    UserSessionInfo userSessionInfo;
    // Two things can fail, the element and the description packed inside it. The || stops at the
    // first, so unread bytes never reach the serializer.
    if (!args.getByteArray(0, &infoBytes)
        || !client_server_protocol_impl::UserSessionInfoSerializer::fromByteArray(
            infoBytes, &userSessionInfo)) {
        qCritical() << "Wrong args:" << args.toString();
        return UserSessionInfoChangedEvent();
    }
    return UserSessionInfoChangedEvent(userSessionInfo);
}

ArgList UserSessionInfoChangedEvent::toArgs() const
{
    ArgList args;
    // This must stay the counterpart of the fromByteArray call in fromArgs, since the receiver has
    // no other hint of the layout.
    args.appendByteArray(
        client_server_protocol_impl::UserSessionInfoSerializer::toByteArray(m_userSessionInfo));
    return args;
}

QString UserSessionInfoChangedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UserSessionInfoChangedEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_userSessionInfo.toString()"), m_userSessionInfo.toString());
    return builder.toString();
}

} // namespace client_server_protocol
