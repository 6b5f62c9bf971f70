#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

#include <QString>

namespace client_server_protocol {

// Sets this session's device token of its push service. Arguments: [Int32 request id, String
// token]; a credential of the push services, the token is printed, and shown in the line of a
// list that does not fit, by its length only.
class SetClientDeviceTokenRequest : public Request
{
public:
    SetClientDeviceTokenRequest();
    SetClientDeviceTokenRequest(qint32 requestId, const QString &clientDeviceToken);
    SetClientDeviceTokenRequest(const SetClientDeviceTokenRequest &other) = default;
    // With a fresh request id.
    explicit SetClientDeviceTokenRequest(const QString &clientDeviceToken);

    static SetClientDeviceTokenRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QString &clientDeviceToken() const { return m_clientDeviceToken; }

private:
    QString m_clientDeviceToken;
};

// Answers a SetClientDeviceTokenRequest. Arguments: [Int32 request id, ByteArray error].
class SetClientDeviceTokenResponse : public ResponseWithoutFields<SetClientDeviceTokenResponse,
                                         NetworkMessageType::SetClientDeviceTokenResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
