/*
 * Carries the description of a new session across the wire as one opaque byte array. toArgs and
 * fromArgs both go through UserSessionInfoSerializer, so the inner layout is settled there and
 * this code handles only the outer list.
 */
#include "user_session/UserSessionCreatedEvent.h"

#include "impl/UserSessionInfoSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

UserSessionCreatedEvent::UserSessionCreatedEvent()
    : NetworkMessage(NetworkMessageType::UserSessionCreatedEvent, true)
{ }

// A message built here is not null even when the description inside it is; the two states are
// separate.
UserSessionCreatedEvent::UserSessionCreatedEvent(const UserSessionInfo &userSessionInfo)
    : NetworkMessage(NetworkMessageType::UserSessionCreatedEvent, false)
    , m_userSessionInfo(userSessionInfo)
{ }

UserSessionCreatedEvent UserSessionCreatedEvent::fromArgs(const ArgList &args)
{
    QByteArray infoBytes;
    UserSessionInfo userSessionInfo;
    // The order matters: the serializer runs only on bytes that were really read. Failure of
    // either step ends in the same log line and null message.
    if (!args.getByteArray(0, &infoBytes)
        || !client_server_protocol_impl::UserSessionInfoSerializer::fromByteArray(
            infoBytes, &userSessionInfo)) {
        qCritical() << "Wrong args:" << args.toString();
        return UserSessionCreatedEvent();
    }
    return UserSessionCreatedEvent(userSessionInfo);
}

ArgList UserSessionCreatedEvent::toArgs() const
{
    ArgList args;
    args.appendByteArray(
        client_server_protocol_impl::UserSessionInfoSerializer::toByteArray(m_userSessionInfo));
    return args;
}

QString UserSessionCreatedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UserSessionCreatedEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_userSessionInfo.toString()"), m_userSessionInfo.toString());
    return builder.toString();
}

} // namespace client_server_protocol
