#pragma once

#include "core/NetworkMessageType.h"
#include "core/Request.h"
#include "invitations/InvitationUserRole.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>
#include <QString>

namespace client_server_protocol {

// The base of the invitation requests. Arguments: [Int32 request id, Int64 room id, Int64
// user id], read by index; further elements are ignored. The role says whether the user id
// names the invited user or the user who invited, and so the name of its print item.
template<typename Derived, NetworkMessageType::Value TypeCode, InvitationUserRole Role>
class InvitationRequest : public Request
{
public:
    // The null request: request id 0, both ids 0.
    InvitationRequest()
        : Request(TypeCode)
    { }
    InvitationRequest(qint32 requestId, qint64 roomId, qint64 userId)
        : Request(TypeCode, requestId)
        , m_roomId(roomId)
        , m_userId(userId)
    { }

    static Derived fromArgs(const ArgList &args)
    {
        qint32 requestId = 0;
        qint64 roomId = 0;
        qint64 userId = 0;
        if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId) || !args.getInt64(2, &userId)) {
            qCritical() << "Wrong args:" << args.toString();
            return Derived();
        }
        return Derived(requestId, roomId, userId);
    }

    ArgList toArgs() const override
    {
        ArgList args;
        args.appendInt32(requestId());
        args.appendInt64(m_roomId);
        args.appendInt64(m_userId);
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(type().name(), QString());
        builder.addBool(QStringLiteral("m_isNull"), isNull());
        builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
        builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
        builder.add(invitationUserIdLabel(Role), QString::number(m_userId));
        return builder.toString();
    }

    qint64 roomId() const { return m_roomId; }

protected:
    InvitationRequest(const InvitationRequest &other) = default;
    InvitationRequest &operator=(const InvitationRequest &other) = default;

    qint64 userId() const { return m_userId; }

private:
    qint64 m_roomId = 0;
    qint64 m_userId = 0;
};

} // namespace client_server_protocol
