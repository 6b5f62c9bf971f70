/*
 * Carries the choice of who gets a test push notification, as a request id and a target number.
 * The number passes through the constructors, toArgs() and fromArgs() without a range check, and
 * it is turned into a name only for printing.
 */
#include "server_property/TestPushNotificationRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

TestPushNotificationRequest::TestPushNotificationRequest()
    : Request(NetworkMessageType::TestPushNotificationRequest)
{ }

TestPushNotificationRequest::TestPushNotificationRequest(qint32 requestId, qint32 target)
    : Request(NetworkMessageType::TestPushNotificationRequest, requestId)
    , m_target(target)
{ }

// A single number here is the target, not the request id. In SmtpServerOptionsRequest the same
// call form sets the id, so the two are easy to mix up.
TestPushNotificationRequest::TestPushNotificationRequest(qint32 target)
    : TestPushNotificationRequest(nextRequestId(), target)
{ }

QString TestPushNotificationRequest::targetName(qint32 target)
{
    switch (target) {
    case SenderOnly:
        return QStringLiteral("SenderOnly");
    case AllUsers:
        return QStringLiteral("AllUsers");
    // Keeps printing possible for a number outside the two constants. A target of 7 is read,
    // stored and sent on as 7, and prints as "Unknown".
    default:
        return QStringLiteral("Unknown");
    }
}

TestPushNotificationRequest TestPushNotificationRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    // Both arguments are Int32, so reading them in the wrong order would raise no error and would
    // exchange id and target.
    const qint32 target = reader.readInt32();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        // The default request has target 0, which equals SenderOnly. The target therefore does not
        // show that reading failed.
        return TestPushNotificationRequest();
    }
    return TestPushNotificationRequest(requestId, target);
}

ArgList TestPushNotificationRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt32(m_target);
    return args;
}

QString TestPushNotificationRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TestPushNotificationRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("isNull"), isNull());
    builder.add(QStringLiteral("requestId"), QString::number(requestId()));
    builder.add(QStringLiteral("target"), targetName(m_target));
    return builder.toString();
}

} // namespace client_server_protocol
