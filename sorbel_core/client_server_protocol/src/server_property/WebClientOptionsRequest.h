#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for the stored web-client options. Arguments: [Int32 request id]. Answered by
// WebClientOptionsResponse.
class WebClientOptionsRequest : public Request
{
public:
    WebClientOptionsRequest();
    WebClientOptionsRequest(qint32 requestId);
    WebClientOptionsRequest(const WebClientOptionsRequest &other) = default;
    // With a fresh request id.
    static WebClientOptionsRequest withNextRequestId();

    static WebClientOptionsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;
};

} // namespace client_server_protocol
