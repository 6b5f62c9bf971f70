#pragma once

#include "ControlTestCertificate.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QSslServer>
#include <QTcpSocket>

#include <memory>

namespace sorbel_server_control_protocol {
class NetworkMessage;
}

// A control server for the tests: a TLS server on 127.0.0.1 with the given certificate that
// decodes the frames of its newest client and sends messages to it.
class ControlServerDouble
{
public:
    struct Received
    {
        std::shared_ptr<sorbel_server_control_protocol::NetworkMessage> message;
        qint64 elapsedMilliseconds = 0; // since the double started
        int connectionNumber = 0; // 1 for the first accepted client
    };

    explicit ControlServerDouble(const ControlTestCertificate &certificate);
    ~ControlServerDouble();

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    int connectionCount() const { return m_connectionCount; }
    const QList<Received> &received() const { return m_received; }

    // Frames and sends to the newest client; false without one.
    bool send(const sorbel_server_control_protocol::NetworkMessage &message);
    bool sendPayload(const QByteArray &payload);
    // Closes the newest client's connection from this side.
    void closeClient();

private:
    void onPendingConnection();
    void onReadyRead();

    QSslServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_inBuffer;
    QList<Received> m_received;
    int m_connectionCount = 0;
    QElapsedTimer m_clock;
};
