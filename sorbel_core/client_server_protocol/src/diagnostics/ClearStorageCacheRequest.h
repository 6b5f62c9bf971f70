#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks the server to empty its storage cache. Arguments: [Int32 request id]. Any list reads as
// a valid request; a missing or mistyped request id reads as 0.
class ClearStorageCacheRequest : public Request
{
public:
    // The null request.
    ClearStorageCacheRequest();
    explicit ClearStorageCacheRequest(qint32 requestId);
    ClearStorageCacheRequest(const ClearStorageCacheRequest &other) = default;

    static ClearStorageCacheRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;
};

} // namespace client_server_protocol
