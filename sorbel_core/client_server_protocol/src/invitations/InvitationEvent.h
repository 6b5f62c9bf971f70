#pragma once

#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"
#include "invitations/InvitationUserRole.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>
#include <QString>

namespace client_server_protocol {

// The base of the invitation events. Arguments: [Int64 room id, Int64 user id], read by
// index; further elements are ignored. The role says whether the user id names the invited
// user or the user who invited, and so the name of its print item.
template<typename Derived, NetworkMessageType::Value TypeCode, InvitationUserRole Role>
class InvitationEvent : public NetworkMessage
{
public:
    // The null event: both ids 0.
    InvitationEvent()
        : NetworkMessage(TypeCode, true)
    { }
    InvitationEvent(qint64 roomId, qint64 userId)
        : NetworkMessage(TypeCode, false)
        , m_roomId(roomId)
        , m_userId(userId)
    { }

    static Derived fromArgs(const ArgList &args)
    {
        qint64 roomId = 0;
        qint64 userId = 0;
        if (!args.getInt64(0, &roomId) || !args.getInt64(1, &userId)) {
            qCritical() << "Wrong args:" << args.toString();
            return Derived();
        }
        return Derived(roomId, userId);
    }

    ArgList toArgs() const override
    {
        ArgList args;
        args.appendInt64(m_roomId);
        args.appendInt64(m_userId);
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(type().name(), QString());
        builder.addBool(QStringLiteral("m_isNull"), isNull());
        builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
        builder.add(invitationUserIdLabel(Role), QString::number(m_userId));
        return builder.toString();
    }

    qint64 roomId() const { return m_roomId; }

protected:
    InvitationEvent(const InvitationEvent &other) = default;
    InvitationEvent &operator=(const InvitationEvent &other) = default;

    qint64 userId() const { return m_userId; }

private:
    qint64 m_roomId = 0;
    qint64 m_userId = 0;
};

} // namespace client_server_protocol
