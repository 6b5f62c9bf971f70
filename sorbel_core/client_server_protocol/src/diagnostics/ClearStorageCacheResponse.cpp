/*
 * Carries two memory figures back to the requester, next to the request id. The wire form has no
 * place for an error, so a reply built with an id holds the default ResponseError, and a decoded
 * one does as well. Reading and writing use the same three fixed positions.
 */
#include "diagnostics/ClearStorageCacheResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

ClearStorageCacheResponse::ClearStorageCacheResponse()
    : Response(NetworkMessageType::ClearStorageCacheResponse)
{ }

ClearStorageCacheResponse::ClearStorageCacheResponse(
    qint32 requestId, qint64 ramUseInBytesBefore, qint64 ramUseInBytesAfter)
    : Response(NetworkMessageType::ClearStorageCacheResponse, requestId, ResponseError())
    , m_ramUseInBytesBefore(ramUseInBytesBefore)
    , m_ramUseInBytesAfter(ramUseInBytesAfter)
{ }

ClearStorageCacheResponse ClearStorageCacheResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 ramUseInBytesBefore = 0;
    qint64 ramUseInBytesAfter = 0;
    // Elements are fetched by position, and the first one missing or of another kind ends the
    // chain. The values start at 0 but are not used after a failure.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &ramUseInBytesBefore)
        || !args.getInt64(2, &ramUseInBytesAfter)) {
        qCritical() << "Wrong args:" << args.toString();
        // The null response drops even a request id that was read, so callers have to test
        // isNull() before matching the reply to a request.
        return ClearStorageCacheResponse();
    }
    return ClearStorageCacheResponse(requestId, ramUseInBytesBefore, ramUseInBytesAfter);
}

ArgList ClearStorageCacheResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_ramUseInBytesBefore);
    args.appendInt64(m_ramUseInBytesAfter);
    return args;
}

QString ClearStorageCacheResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::ClearStorageCacheResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_ramUseInBytesBefore"), QString::number(m_ramUseInBytesBefore));
    builder.add(QStringLiteral("m_ramUseInBytesAfter"), QString::number(m_ramUseInBytesAfter));
    return builder.toString();
}

} // namespace client_server_protocol
