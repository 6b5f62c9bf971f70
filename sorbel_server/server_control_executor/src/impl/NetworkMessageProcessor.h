#pragma once

#include <QObject>

namespace sorbel_server_control_protocol {
class NetworkMessage;
}

namespace sorbel_server_control_executor_impl {

class SorbelServerControlExecutorImpl;

// Hands each message from the control server to its handler.
class NetworkMessageProcessor : public QObject
{
    Q_OBJECT

public:
    explicit NetworkMessageProcessor(SorbelServerControlExecutorImpl *parent);

private slots:
    void onIncomingMessage(const sorbel_server_control_protocol::NetworkMessage &message);

private:
    SorbelServerControlExecutorImpl *m_executor;
};

} // namespace sorbel_server_control_executor_impl
