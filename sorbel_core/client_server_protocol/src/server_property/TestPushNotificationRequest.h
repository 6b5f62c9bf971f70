#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Sends a test push notification to the sessions of the sender (0, SenderOnly) or of every user
// (1, AllUsers). Arguments: [Int32 request id, Int32 target]; any number is kept as it came
// (the server treats every one but 0 as AllUsers) and prints as "Unknown" when it names no
// target. Its print form names its items isNull, requestId and target, and so always shows the
// null item.
class TestPushNotificationRequest : public Request
{
public:
    // The sessions that get the test push notification.
    static constexpr qint32 SenderOnly = 0;
    static constexpr qint32 AllUsers = 1;

    TestPushNotificationRequest();
    TestPushNotificationRequest(qint32 requestId, qint32 target);
    TestPushNotificationRequest(const TestPushNotificationRequest &other) = default;
    // With a fresh request id.
    explicit TestPushNotificationRequest(qint32 target);

    // "SenderOnly", "AllUsers", or "Unknown" for any other number.
    static QString targetName(qint32 target);

    static TestPushNotificationRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint32 target() const { return m_target; }

private:
    qint32 m_target = 0;
};

// Answers a TestPushNotificationRequest. Arguments: [Int32 request id, ByteArray error].
class TestPushNotificationResponse : public ResponseWithoutFields<TestPushNotificationResponse,
                                         NetworkMessageType::TestPushNotificationResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
