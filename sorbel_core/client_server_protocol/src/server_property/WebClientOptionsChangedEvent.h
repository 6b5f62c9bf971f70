#pragma once

#include "WebClientOptions.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Tells clients the web-client options changed. Arguments: [ByteArray options (empty for the
// null record)]; options bytes that the record cannot read give the null record. Its print form
// is the options alone, so a null event prints its (null) options.
class WebClientOptionsChangedEvent : public NetworkMessage
{
public:
    WebClientOptionsChangedEvent();
    explicit WebClientOptionsChangedEvent(const WebClientOptions &webClientOptions);
    WebClientOptionsChangedEvent(const WebClientOptionsChangedEvent &other) = default;

    static WebClientOptionsChangedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const WebClientOptions &webClientOptions() const { return m_webClientOptions; }

private:
    WebClientOptions m_webClientOptions;
};

} // namespace client_server_protocol
