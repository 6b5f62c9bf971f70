#pragma once

#include "GlobalPermissions.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Sets the personal global permission layer of one user. Arguments: [Int32 request id, Int64
// user id, ByteArray record (GlobalPermissions::toByteArray, or the older list of two
// Bools)], read in sequence; further elements are ignored. Prints no request id. Answered by
// SetPersonalGlobalPermissionsResponse.
class SetPersonalGlobalPermissionsRequest : public Request
{
public:
    // The null request: request id 0, user id 0, every item Inherited.
    SetPersonalGlobalPermissionsRequest();
    SetPersonalGlobalPermissionsRequest(
        qint32 requestId, qint64 userId, const GlobalPermissions &personalGlobalPermissions);
    SetPersonalGlobalPermissionsRequest(const SetPersonalGlobalPermissionsRequest &other) = default;

    static SetPersonalGlobalPermissionsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }
    const GlobalPermissions &personalGlobalPermissions() const { return m_personalGlobalPermissions; }

private:
    qint64 m_userId = 0;
    GlobalPermissions m_personalGlobalPermissions;
};

// Answers a SetPersonalGlobalPermissionsRequest: success, or an error when the user is not
// found. Arguments: [Int32 request id, ByteArray error].
class SetPersonalGlobalPermissionsResponse
    : public ResponseWithoutFields<SetPersonalGlobalPermissionsResponse,
          NetworkMessageType::SetPersonalGlobalPermissionsResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
