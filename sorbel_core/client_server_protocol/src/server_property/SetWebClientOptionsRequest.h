#pragma once

#include "WebClientOptions.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Replaces the web-client options. Arguments: [Int32 request id, ByteArray options (empty for
// the null record)]; options bytes that the record cannot read give the null record. Its print
// form has no null item.
class SetWebClientOptionsRequest : public Request
{
public:
    SetWebClientOptionsRequest();
    SetWebClientOptionsRequest(qint32 requestId, const WebClientOptions &webClientOptions);
    SetWebClientOptionsRequest(const SetWebClientOptionsRequest &other) = default;
    // With a fresh request id.
    explicit SetWebClientOptionsRequest(const WebClientOptions &webClientOptions);

    static SetWebClientOptionsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const WebClientOptions &webClientOptions() const { return m_webClientOptions; }

private:
    WebClientOptions m_webClientOptions;
};

// Answers a SetWebClientOptionsRequest. Arguments: [Int32 request id, ByteArray error].
class SetWebClientOptionsResponse : public ResponseWithoutFields<SetWebClientOptionsResponse,
                                        NetworkMessageType::SetWebClientOptionsResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
