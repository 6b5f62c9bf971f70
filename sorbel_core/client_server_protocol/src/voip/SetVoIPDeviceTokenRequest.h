#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

#include <QString>

namespace client_server_protocol {

// Registers the device token under which the client's device receives call pushes.
// Arguments: [Int32 request id, String VoIP device token], read by position. The token
// addresses the user's phone: log lines show its length only, also the "Wrong args:" line of
// a list that does not fit. Answered by SetVoIPDeviceTokenResponse, also on refusal.
class SetVoIPDeviceTokenRequest : public Request
{
public:
    SetVoIPDeviceTokenRequest();
    SetVoIPDeviceTokenRequest(qint32 requestId, const QString &voIPDeviceToken);
    SetVoIPDeviceTokenRequest(const SetVoIPDeviceTokenRequest &other) = default;

    static SetVoIPDeviceTokenRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QString &voIPDeviceToken() const { return m_voIPDeviceToken; }

private:
    QString m_voIPDeviceToken;
};

// Answers a SetVoIPDeviceTokenRequest. Arguments: [Int32 request id, ByteArray error].
class SetVoIPDeviceTokenResponse
    : public ResponseWithoutFields<SetVoIPDeviceTokenResponse, NetworkMessageType::SetVoIPDeviceTokenResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
