/*
 * Carries a request that has no fields beyond its id, so its argument list is that single Int32.
 */
#include "diagnostics/ClearStorageCacheRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

namespace client_server_protocol {

ClearStorageCacheRequest::ClearStorageCacheRequest()
    : Request(NetworkMessageType::ClearStorageCacheRequest)
{ }

ClearStorageCacheRequest::ClearStorageCacheRequest(qint32 requestId)
    : Request(NetworkMessageType::ClearStorageCacheRequest, requestId)
{ }

// An empty list gives a valid request with id 0, not the null one, so a null request written by
// toArgs comes back as valid.
ClearStorageCacheRequest ClearStorageCacheRequest::fromArgs(const ArgList &args)
{
    // Never fails: a failed read gives 0.
    ArgReader reader(args);
    return ClearStorageCacheRequest(reader.readInt32());
}

ArgList ClearStorageCacheRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    return args;
}

QString ClearStorageCacheRequest::toString() const
{
    // Starts from an empty base text and adds the null mark and id itself, so Request::toString is
    // not part of the output.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::ClearStorageCacheRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    return builder.toString();
}

} // namespace client_server_protocol
