#pragma once

#include "server_control_protocol/NetworkMessage.h"

#include <QString>

namespace sorbel_server_control_protocol {

// An error that the control server reports to the server. Arguments: [String explanation].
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

} // namespace sorbel_server_control_protocol
