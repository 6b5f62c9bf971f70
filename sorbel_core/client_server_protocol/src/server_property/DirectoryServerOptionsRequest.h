#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for the stored directory-server options. Arguments: [Int32 request id]. Answered by
// DirectoryServerOptionsResponse.
class DirectoryServerOptionsRequest : public Request
{
public:
    DirectoryServerOptionsRequest();
    DirectoryServerOptionsRequest(qint32 requestId);
    DirectoryServerOptionsRequest(const DirectoryServerOptionsRequest &other) = default;
    // With a fresh request id.
    static DirectoryServerOptionsRequest withNextRequestId();

    static DirectoryServerOptionsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;
};

} // namespace client_server_protocol
