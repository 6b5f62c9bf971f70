#pragma once

#include "core/NetworkMessage.h"

#include <QString>

namespace client_server_protocol {

// The server's message for a client message that it cannot process and cannot answer with
// a response. Arguments: [String explanation].
class ServerErrorEvent : public NetworkMessage
{
public:
    ServerErrorEvent();
    explicit ServerErrorEvent(const QString &explanation);
    ServerErrorEvent(const ServerErrorEvent &other) = default;

    static ServerErrorEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QString &explanation() const { return m_explanation; }

private:
    QString m_explanation;
};

} // namespace client_server_protocol
