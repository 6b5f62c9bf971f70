/*
 * Converts a request that has no fields besides its id to and from a single argument. A sender can
 * let withNextRequestId choose the id, while fromArgs keeps the one that arrived, which lets the
 * answer carry the same id back. Unreadable arguments are logged and give the default-constructed
 * request.
 */
#include "push_notifications/FirebaseOptionsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

FirebaseOptionsRequest::FirebaseOptionsRequest()
    : Request(NetworkMessageType::FirebaseOptionsRequest)
{ }

FirebaseOptionsRequest::FirebaseOptionsRequest(qint32 requestId)
    : Request(NetworkMessageType::FirebaseOptionsRequest, requestId)
{ }

FirebaseOptionsRequest FirebaseOptionsRequest::withNextRequestId()
{
    return FirebaseOptionsRequest(nextRequestId());
}

FirebaseOptionsRequest FirebaseOptionsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    // Checked before requestId is used, because readInt32 returns a value and can't itself signal
    // a failure.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return FirebaseOptionsRequest();
    }
    return FirebaseOptionsRequest(requestId);
}

ArgList FirebaseOptionsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    return args;
}

QString FirebaseOptionsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::FirebaseOptionsRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    return builder.toString();
}

} // namespace client_server_protocol
