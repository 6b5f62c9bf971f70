#pragma once

#include "core/NetworkMessage.h"

#include <QtGlobal>

namespace client_server_protocol {

// The base of every request: adds the request id chosen by the sender and echoed by the
// response.
class Request : public NetworkMessage
{
public:
    // The null request of the type (request id 0).
    explicit Request(NetworkMessageType type);
    // A valid request of the type with the given id.
    Request(NetworkMessageType type, qint32 requestId);

    bool isRequest() const override;
    QString toString() const override;

    qint32 requestId() const { return m_requestId; }

    // A fresh request id from the one process-wide counter (first id 1); for requests that
    // the server builds itself. Any thread may call it.
    static qint32 nextRequestId();

protected:
    Request(const Request &other) = default;
    Request &operator=(const Request &other) = default;

private:
    qint32 m_requestId = 0;
};

} // namespace client_server_protocol
