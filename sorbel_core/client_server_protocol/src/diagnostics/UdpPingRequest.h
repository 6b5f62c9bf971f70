#pragma once

#include "core/ResponseWithoutFields.h"
#include "impl/RequestWithoutFields.h"

namespace client_server_protocol {

// A client's round-trip probe inside a UDP datagram, answered by the relay. Arguments:
// [Int32 request id].
class UdpPingRequest : public RequestWithoutFields<UdpPingRequest, NetworkMessageType::UdpPingRequest>
{
public:
    using RequestWithoutFields::RequestWithoutFields;
};

// Answers a UdpPingRequest. Arguments: [Int32 request id, ByteArray error].
class UdpPingResponse : public ResponseWithoutFields<UdpPingResponse, NetworkMessageType::UdpPingResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
