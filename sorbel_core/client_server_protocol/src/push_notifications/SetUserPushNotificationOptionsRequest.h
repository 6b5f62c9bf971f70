#pragma once

#include "UserPushNotificationOptions.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Sets this session's push preferences. Arguments: [Int32 request id, ByteArray options]; empty
// or unreadable options bytes give the default preferences, and the request stays valid. Its
// print form has no null item.
class SetUserPushNotificationOptionsRequest : public Request
{
public:
    SetUserPushNotificationOptionsRequest();
    SetUserPushNotificationOptionsRequest(
        qint32 requestId, const UserPushNotificationOptions &userPushNotificationOptions);
    SetUserPushNotificationOptionsRequest(const SetUserPushNotificationOptionsRequest &other) = default;
    // With a fresh request id.
    explicit SetUserPushNotificationOptionsRequest(
        const UserPushNotificationOptions &userPushNotificationOptions);

    static SetUserPushNotificationOptionsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const UserPushNotificationOptions &userPushNotificationOptions() const
    {
        return m_userPushNotificationOptions;
    }

private:
    UserPushNotificationOptions m_userPushNotificationOptions;
};

// Answers a SetUserPushNotificationOptionsRequest. Arguments: [Int32 request id, ByteArray error].
class SetUserPushNotificationOptionsResponse
    : public ResponseWithoutFields<SetUserPushNotificationOptionsResponse,
          NetworkMessageType::SetUserPushNotificationOptionsResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
