/*
 * Handles a request that asks for a record and so sends nothing except its id. withNextRequestId()
 * supplies the id for a new request, toArgs() writes it, and fromArgs() restores it so that the
 * answer can be given the same id. The print form shows the null state as well as the id.
 */
#include "server_property/ServerPushNotificationOptionsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

ServerPushNotificationOptionsRequest::ServerPushNotificationOptionsRequest()
    : Request(NetworkMessageType::ServerPushNotificationOptionsRequest)
{ }

ServerPushNotificationOptionsRequest::ServerPushNotificationOptionsRequest(qint32 requestId)
    : Request(NetworkMessageType::ServerPushNotificationOptionsRequest, requestId)
{ }

ServerPushNotificationOptionsRequest ServerPushNotificationOptionsRequest::withNextRequestId()
{
    // Drawing the id here leaves the public constructor free to take one that already exists,
    // which is what fromArgs() needs.
    return ServerPushNotificationOptionsRequest(nextRequestId());
}

ServerPushNotificationOptionsRequest ServerPushNotificationOptionsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        // A refused list ends in the default-built request, so the caller must tell it from a real
        // one before answering.
        return ServerPushNotificationOptionsRequest();
    }
    return ServerPushNotificationOptionsRequest(requestId);
}

ArgList ServerPushNotificationOptionsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    return args;
}

QString ServerPushNotificationOptionsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::ServerPushNotificationOptionsRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    return builder.toString();
}

} // namespace client_server_protocol
