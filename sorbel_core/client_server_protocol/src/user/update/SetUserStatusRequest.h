#pragma once

#include "UserStatus.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Changes the status of a user account. Arguments: [Int32 request id, Int64 user id, Int8
// UserStatus]; a number outside the enumeration is logged and read as Suspended.
class SetUserStatusRequest : public Request
{
public:
    SetUserStatusRequest();
    SetUserStatusRequest(qint32 requestId, qint64 userId, const UserStatus &userStatus);
    SetUserStatusRequest(const SetUserStatusRequest &other) = default;

    static SetUserStatusRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }
    const UserStatus &userStatus() const { return m_userStatus; }

private:
    qint64 m_userId = 0;
    UserStatus m_userStatus = UserStatus::Active;
};

// Answers a SetUserStatusRequest. Arguments: [Int32 request id, ByteArray error].
class SetUserStatusResponse
    : public ResponseWithoutFields<SetUserStatusResponse, NetworkMessageType::SetUserStatusResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
