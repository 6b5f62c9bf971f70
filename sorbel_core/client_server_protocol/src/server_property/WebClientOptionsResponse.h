#pragma once

#include "WebClientOptions.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a WebClientOptionsRequest with the stored web-client options. Arguments: [Int32
// request id, ByteArray error, ByteArray options (empty for the null record)]; options bytes
// that the record cannot read give the null record.
class WebClientOptionsResponse : public Response
{
public:
    WebClientOptionsResponse();
    WebClientOptionsResponse(
        qint32 requestId, const ResponseError &error, const WebClientOptions &webClientOptions);
    WebClientOptionsResponse(const WebClientOptionsResponse &other) = default;

    static WebClientOptionsResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const WebClientOptions &webClientOptions() const { return m_webClientOptions; }

private:
    WebClientOptions m_webClientOptions;
};

} // namespace client_server_protocol
