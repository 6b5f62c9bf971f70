#pragma once

#include "core/NetworkMessage.h"
#include "core/ResponseError.h"

#include <QtGlobal>

namespace client_server_protocol {

// The base of every response: the id of the request answered and the error (no error for
// a successful reply).
class Response : public NetworkMessage
{
public:
    // The null response of the type (request id 0, no error).
    explicit Response(NetworkMessageType type);
    // A valid response of the type.
    Response(NetworkMessageType type, qint32 requestId, const ResponseError &error);

    bool isResponse() const override;
    QString toString() const override;

    qint32 requestId() const { return m_requestId; }
    const ResponseError &error() const { return m_error; }

protected:
    Response(const Response &other) = default;
    Response &operator=(const Response &other) = default;

private:
    qint32 m_requestId = 0;
    ResponseError m_error;
};

} // namespace client_server_protocol
