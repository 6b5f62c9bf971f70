#pragma once

#include "UserSessionDiagnosticSettings.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Sets the echo switches of the requesting session. Arguments: [Int32 request id, ByteArray
// settings (two or three Bools)]. Settings that do not read are logged with the reader's
// error text and travel on as the null settings, written as empty bytes; the request stays
// valid.
class SetUserSessionDiagnosticSettingsRequest : public Request
{
public:
    SetUserSessionDiagnosticSettingsRequest();
    SetUserSessionDiagnosticSettingsRequest(
        qint32 requestId, const UserSessionDiagnosticSettings &userSessionDiagnosticSettings);
    SetUserSessionDiagnosticSettingsRequest(const SetUserSessionDiagnosticSettingsRequest &other) = default;

    static SetUserSessionDiagnosticSettingsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const UserSessionDiagnosticSettings &userSessionDiagnosticSettings() const
    {
        return m_userSessionDiagnosticSettings;
    }

private:
    UserSessionDiagnosticSettings m_userSessionDiagnosticSettings;
};

// Answers a SetUserSessionDiagnosticSettingsRequest. Arguments: [Int32 request id, ByteArray
// error].
class SetUserSessionDiagnosticSettingsResponse
    : public ResponseWithoutFields<SetUserSessionDiagnosticSettingsResponse,
          NetworkMessageType::SetUserSessionDiagnosticSettingsResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
