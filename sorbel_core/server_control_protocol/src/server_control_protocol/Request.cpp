/*
 * Sets the null flag by constructor and hands out request ids.
 */
#include "server_control_protocol/Request.h"

#include <atomic>

namespace sorbel_server_control_protocol {

Request::Request(NetworkMessageType type)
    : NetworkMessage(type, true)
{ }

Request::Request(NetworkMessageType type, qint32 requestId)
    : NetworkMessage(type, false)
    , m_requestId(requestId)
{ }

qint32 Request::nextRequestId()
{
    // Shared by all threads; relaxed order suffices because only the atomic increment itself
    // matters.
    static std::atomic<qint32> nextId {1};
    return nextId.fetch_add(1, std::memory_order_relaxed);
}

} // namespace sorbel_server_control_protocol
