#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Grants or takes away the administrator role. Arguments: [Int32 request id, Int64 user id,
// Bool administrator].
class SetUserAdminRoleRequest : public Request
{
public:
    SetUserAdminRoleRequest();
    SetUserAdminRoleRequest(qint32 requestId, qint64 userId, bool isAdmin);
    SetUserAdminRoleRequest(const SetUserAdminRoleRequest &other) = default;

    static SetUserAdminRoleRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }
    bool isAdmin() const { return m_isAdmin; }

private:
    qint64 m_userId = 0;
    bool m_isAdmin = false;
};

// Answers a SetUserAdminRoleRequest. Arguments: [Int32 request id, ByteArray error].
class SetUserAdminRoleResponse
    : public ResponseWithoutFields<SetUserAdminRoleResponse, NetworkMessageType::SetUserAdminRoleResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
