#pragma once

#include "core/Response.h"

namespace client_server_protocol {

// Answers a ClearStorageCacheRequest with the process's memory use before and after the
// storage cache was emptied, in the short response form (no error element): [Int32
// request id, Int64 bytes before, Int64 bytes after].
class ClearStorageCacheResponse : public Response
{
public:
    ClearStorageCacheResponse();
    ClearStorageCacheResponse(qint32 requestId, qint64 ramUseInBytesBefore, qint64 ramUseInBytesAfter);
    ClearStorageCacheResponse(const ClearStorageCacheResponse &other) = default;

    static ClearStorageCacheResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 ramUseInBytesBefore() const { return m_ramUseInBytesBefore; }
    qint64 ramUseInBytesAfter() const { return m_ramUseInBytesAfter; }

private:
    qint64 m_ramUseInBytesBefore = 0;
    qint64 m_ramUseInBytesAfter = 0;
};

} // namespace client_server_protocol
