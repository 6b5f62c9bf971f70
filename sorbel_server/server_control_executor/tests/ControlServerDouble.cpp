/*
 * Accepts TLS clients, cuts their byte stream into frames and stores each decoded message with its
 * arrival time and connection number. Only the newest client is served, and a newcomer replaces
 * the one before it. Everything runs on the event loop of the calling thread, so tests have to run
 * that loop to see messages arrive.
 */
#include "ControlServerDouble.h"

#include "serialization/DataFrame.h"
#include "server_control_protocol/NetworkMessage.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>

ControlServerDouble::ControlServerDouble(const ControlTestCertificate &certificate)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate.certificate());
    configuration.setPrivateKey(certificate.key());
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(configuration);
    QObject::connect(
        &m_server, &QSslServer::pendingConnectionAvailable, &m_server, [this] { onPendingConnection(); });
    // Port 0 lets the system choose a free port, which port() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
    m_clock.start();
}

ControlServerDouble::~ControlServerDouble()
{
    // The socket belongs to m_server, which is destroyed after the buffer and the list; its
    // signals are cut so that none reaches them late.
    if (m_client != nullptr)
        m_client->disconnect();
}

void ControlServerDouble::onPendingConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_client != nullptr) {
            // Signals are cut before the abort, so the old socket cannot feed the buffer that now
            // serves the new client.
            m_client->disconnect();
            m_client->abort();
            m_client->deleteLater();
        }
        m_client = socket;
        // Half a frame left by the old client would spoil the start of the new stream.
        m_inBuffer.clear();
        ++m_connectionCount;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { onReadyRead(); });
        // Data may have arrived before the signal was connected, and no further readyRead is
        // certain to announce it.
        onReadyRead();
    }
}

void ControlServerDouble::onReadyRead()
{
    if (m_client == nullptr)
        return;
    m_inBuffer.append(m_client->readAll());
    for (;;) {
        const DataFrame frame = DataFrame::readFrom(&m_inBuffer, DataFrame::DefaultMaxDataLength);
        // No complete frame is left; a partial one stays in the buffer until more bytes come.
        if (frame.isNull())
            return;
        Received received;
        received.message.reset(
            sorbel_server_control_protocol::NetworkMessage::createFromByteArray(frame.data()));
        received.elapsedMilliseconds = m_clock.elapsed();
        received.connectionNumber = m_connectionCount;
        m_received.append(received);
    }
}

bool ControlServerDouble::send(const sorbel_server_control_protocol::NetworkMessage &message)
{
    return sendPayload(message.toByteArray());
}

bool ControlServerDouble::sendPayload(const QByteArray &payload)
{
    if (m_client == nullptr || m_client->state() != QAbstractSocket::ConnectedState)
        return false;
    return m_client->write(DataFrame(payload).toByteArray()) > 0;
}

void ControlServerDouble::closeClient()
{
    if (m_client != nullptr)
        m_client->disconnectFromHost();
}
