#pragma once

#include "SorbelServerControlExecutor.h"
#include "prime/HostPort.h"

#include <QTimer>

#include <memory>

namespace sorbel_server_control_protocol {
class NetworkMessage;
}

namespace sorbel_server_control_executor_impl {

class ClientConnection;
class NetworkMessageProcessor;

// The link's owner: the connection, the ping timer and the processor of incoming messages.
class SorbelServerControlExecutorImpl : public SorbelServerControlExecutor
{
    Q_OBJECT

public:
    SorbelServerControlExecutorImpl(Engine *engine, const HostPort &controlServer,
        const HostPort &ownListenAddress, const SorbelServerControlExecutorSettings &settings,
        QObject *parent);
    ~SorbelServerControlExecutorImpl() override;

    void start() override;

    Engine *engine() const { return m_engine; }
    const HostPort &ownListenAddress() const { return m_ownListenAddress; }

    // Encodes the message and hands it to the connection.
    void sendMessageToServer(const sorbel_server_control_protocol::NetworkMessage &message);

signals:
    // Every message decoded from the control server; lives during the emission only.
    void incomingMessage(const sorbel_server_control_protocol::NetworkMessage &message);

public slots:
    void onIncomingMessage(const QByteArray &payload);
    void onConnectedToServer();
    void sendPingRequestToServer();

private:
    Engine *m_engine;
    std::unique_ptr<ClientConnection> m_connection;
    HostPort m_ownListenAddress;
    QTimer *m_pingTimer;
    NetworkMessageProcessor *m_processor;
};

} // namespace sorbel_server_control_executor_impl
