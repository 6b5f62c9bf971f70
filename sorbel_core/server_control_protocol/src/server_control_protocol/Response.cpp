/*
 * Leaves a response null when built from its type alone and non-null when given a request id.
 */
#include "server_control_protocol/Response.h"

namespace sorbel_server_control_protocol {

Response::Response(NetworkMessageType type)
    : NetworkMessage(type, true)
{ }

Response::Response(NetworkMessageType type, qint32 requestId)
    : NetworkMessage(type, false)
    , m_requestId(requestId)
{ }

} // namespace sorbel_server_control_protocol
