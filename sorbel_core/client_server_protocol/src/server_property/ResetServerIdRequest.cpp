/*
 * Builds, writes, reads and prints a request whose single argument is its id. The id comes from
 * withNextRequestId() on the sending side and from the list in fromArgs() on the receiving side,
 * and passes through unchanged: an id of 7 is written as one Int32 of 7 and read back as 7.
 */
#include "server_property/ResetServerIdRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

ResetServerIdRequest::ResetServerIdRequest()
    : Request(NetworkMessageType::ResetServerIdRequest)
{ }

ResetServerIdRequest::ResetServerIdRequest(qint32 requestId)
    : Request(NetworkMessageType::ResetServerIdRequest, requestId)
{ }

ResetServerIdRequest ResetServerIdRequest::withNextRequestId()
{
    return ResetServerIdRequest(nextRequestId());
}

ResetServerIdRequest ResetServerIdRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    // Without this check a list with no readable Int32 would still yield a request with an id. The
    // default-built request returned instead is made without one.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return ResetServerIdRequest();
    }
    return ResetServerIdRequest(requestId);
}

ArgList ResetServerIdRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    return args;
}

QString ResetServerIdRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::ResetServerIdRequest::toString")),
        QString());
    // The id is the sole item, so a default-built request is printed in the same form as a real
    // one.
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    return builder.toString();
}

} // namespace client_server_protocol
