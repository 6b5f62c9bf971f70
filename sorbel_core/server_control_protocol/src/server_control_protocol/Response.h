#pragma once

#include "server_control_protocol/NetworkMessage.h"

#include <QtGlobal>

namespace sorbel_server_control_protocol {

// The base of the responses: carries the id of the request it answers. Responses of this
// protocol have no error part.
class Response : public NetworkMessage
{
public:
    // The null response of the type (id 0).
    explicit Response(NetworkMessageType type);
    Response(NetworkMessageType type, qint32 requestId);

    qint32 requestId() const { return m_requestId; }

protected:
    Response(const Response &other) = default;
    Response &operator=(const Response &other) = default;

private:
    qint32 m_requestId = 0;
};

} // namespace sorbel_server_control_protocol
