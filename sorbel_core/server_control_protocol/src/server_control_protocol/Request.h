#pragma once

#include "server_control_protocol/NetworkMessage.h"

#include <QtGlobal>

namespace sorbel_server_control_protocol {

// The base of the requests: adds the id that the answering response repeats.
class Request : public NetworkMessage
{
public:
    // The null request of the type (id 0).
    explicit Request(NetworkMessageType type);
    Request(NetworkMessageType type, qint32 requestId);

    qint32 requestId() const { return m_requestId; }

    // The id for the next request this process sends: 1 for the first, then 2, 3, ...
    static qint32 nextRequestId();

protected:
    Request(const Request &other) = default;
    Request &operator=(const Request &other) = default;

private:
    qint32 m_requestId = 0;
};

} // namespace sorbel_server_control_protocol
