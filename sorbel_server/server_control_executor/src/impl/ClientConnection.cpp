/*
 * Runs the TLS socket to the control server and converts between its byte stream and whole frames.
 * start() goes through renewSocket(), which builds a fresh socket; received bytes collect in
 * m_inBuffer until frames can be taken from it, and outgoing frames wait in m_outBuffer until the
 * socket accepts them. Errors and disconnects both lead to reconnectToServerWithDelay(), whose
 * timer calls renewSocket() again, and stop() breaks that cycle. Both buffers belong to the
 * current socket and are emptied when it is replaced.
 */
#include "impl/ClientConnection.h"

#include "serialization/DataFrame.h"
#include "ssl/SslErrorUtil.h"

#include <QDebug>
#include <QMetaEnum>
#include <QRandomGenerator>
#include <QSslSocket>

namespace sorbel_server_control_executor_impl {

namespace {

template<typename Enum> const char *clientConnectionEnumName(Enum value)
{
    // valueToKey() returns null for a number that has no enumerator, hence the fallback name.
    const char *name = QMetaEnum::fromType<Enum>().valueToKey(int(value));
    return name != nullptr ? name : "Unknown";
}

} // namespace

ClientConnection::ClientConnection(
    const HostPort &serverHostPort, const Timings &timings, const QList<QSslCertificate> &pinnedCertificates)
    : m_serverHostPort(serverHostPort)
    , m_timings(timings)
    , m_pinnedCertificates(pinnedCertificates)
{
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &ClientConnection::renewSocket);
    // One shot per start: flushOutBuffer() starts the timer again itself as long as bytes are left
    // over.
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &ClientConnection::flushOutBuffer);
}

ClientConnection::~ClientConnection()
{
    // The socket is a child and goes with this object; its signals must not reach the
    // half-destroyed connection.
    if (m_socket != nullptr)
        m_socket->disconnect(this);
}

void ClientConnection::start()
{
    renewSocket();
}

// Leaves the object idle but reusable, as start() builds a new socket. disconnectedFromServer is
// not emitted, because dropSocket() cuts the signal connections first.
void ClientConnection::stop()
{
    m_isReconnectPending = false;
    m_reconnectTimer.stop();
    m_flushTimer.stop();
    m_inBuffer.clear();
    m_outBuffer.clear();
    dropSocket();
}

void ClientConnection::dropSocket()
{
    if (m_socket == nullptr)
        return;
    // The signals are cut first, so that the old socket's closing cannot reach
    // onSocketDisconnected() and schedule another attempt. Deletion is deferred because this can
    // run inside a slot called by that very socket, for example when a receiver of incomingMessage
    // calls renewSocket().
    m_socket->disconnect(this);
    m_socket->deleteLater();
    m_socket = nullptr;
}

void ClientConnection::renewSocket()
{
    // Must be reset before the new attempt: left set, it would make reconnectToServerWithDelay()
    // return early on the next failure, and the link would stay down.
    m_isReconnectPending = false;
    m_reconnectTimer.stop();
    m_inBuffer.clear();
    // What the old socket did not take would start the new stream in the middle of a frame.
    m_outBuffer.clear();
    m_flushTimer.stop();
    dropSocket();

    // No retry is scheduled here: the address does not change after construction, so another
    // attempt would end the same way.
    if (!m_serverHostPort.isValid()) {
        qCritical().noquote() << "Wrong params provided: m_serverHostPort=" + m_serverHostPort.toString();
        return;
    }

    m_socket = new QSslSocket(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QSslSocket::sslErrors, this, &ClientConnection::onSocketSslErrors);
    connect(m_socket, &QSslSocket::connected, this, &ClientConnection::onSocketConnected);
    connect(m_socket, &QSslSocket::disconnected, this, &ClientConnection::onSocketDisconnected);
    connect(m_socket, &QSslSocket::errorOccurred, this, &ClientConnection::onSocketError);
    connect(m_socket, &QSslSocket::hostFound, this, &ClientConnection::onSocketHostFound);
    connect(m_socket, &QSslSocket::proxyAuthenticationRequired, this,
        &ClientConnection::onSocketProxyAuthenticationRequired);
    connect(m_socket, &QSslSocket::stateChanged, this, &ClientConnection::onSocketStateChanged);
    connect(m_socket, &QSslSocket::readyRead, this, &ClientConnection::onSocketReadyRead);
    qDebug().noquote() << "Connecting to:" << m_serverHostPort.toAddressString();
    m_socket->connectToHostEncrypted(m_serverHostPort.host(), m_serverHostPort.port(), QIODevice::ReadWrite,
        QAbstractSocket::AnyIPProtocol);
}

void ClientConnection::onSocketSslErrors(const QList<QSslError> &errors)
{
    if (m_socket == nullptr)
        return;
    // Errors that are both SelfSignedCertificate and HostNameMismatch keep this true; a
    // CertificateExpired among them clears it, and then even a pinned certificate is refused.
    bool onlyPinnableErrors = true;
    for (const QSslError &error : errors) {
        if (error.error() != QSslError::SelfSignedCertificate && error.error() != QSslError::HostNameMismatch)
            onlyPinnableErrors = false;
    }
    // A self-signed certificate, or one issued for another name, is trusted only when the
    // administrator pinned exactly this certificate: the link can create administrators.
    if (onlyPinnableErrors && m_pinnedCertificates.contains(m_socket->peerCertificate())) {
        m_socket->ignoreSslErrors();
        return;
    }
    // Without ignoreSslErrors() the handshake fails once this slot returns, and the resulting
    // socket error schedules the next attempt.
    qDebug().noquote() << "TLS errors of the control server refused:" << SslErrorUtil::listToString(errors);
}

// QSslSocket emits connected() when the TCP connection stands, before the TLS handshake is done.
// Messages sent in response to connectedToServer are queued by the socket and go out once
// encryption is established.
void ClientConnection::onSocketConnected()
{
    qDebug().noquote() << "Socket Connected to:" << m_serverHostPort.toAddressString();
    emit connectedToServer();
}

void ClientConnection::onSocketDisconnected()
{
    qDebug() << "Socket disconnected.";
    emit disconnectedFromServer();
    reconnectToServerWithDelay();
}

// A refused connection attempt reports an error but no disconnect, so the retry has to be
// scheduled from here as well.
void ClientConnection::onSocketError(QAbstractSocket::SocketError error)
{
    qDebug() << "Socket Error:" << clientConnectionEnumName(error);
    reconnectToServerWithDelay();
}

void ClientConnection::onSocketHostFound()
{
    qDebug() << "Host found";
}

void ClientConnection::onSocketProxyAuthenticationRequired(const QNetworkProxy &, QAuthenticator *)
{
    qDebug() << "Proxy authentication required";
}

void ClientConnection::onSocketStateChanged(QAbstractSocket::SocketState state)
{
    qDebug() << "Socket state changed to" << clientConnectionEnumName(state);
}

void ClientConnection::reconnectToServerWithDelay()
{
    // One loss can report both an error and a disconnect; the first sets the delay, and the second
    // must not restart the timer.
    if (m_isReconnectPending)
        return;
    m_isReconnectPending = true;
    // bounded(5) yields 0 to 4, so units is 1 to 5: a drawn 3 gives 4 units, which is 4000 ms with
    // the default unit of 1000.
    const int units = int(QRandomGenerator::global()->bounded(5)) + 1;
    qDebug() << "Next connection attempt will occur in ~" << units << " seconds.";
    m_reconnectTimer.start(std::chrono::milliseconds(units * m_timings.reconnectionDelayUnitMilliseconds));
}

void ClientConnection::onSocketReadyRead()
{
    if (m_socket == nullptr) {
        qCritical() << "m_socket is nullptr";
        return;
    }
    const QSslSocket *socket = m_socket;
    m_inBuffer.append(m_socket->readAll());
    // One readyRead can bring several frames, and no further signal comes for bytes already read,
    // so the loop runs until readFrom() gives a null frame. What is then still in m_inBuffer stays
    // there for the next read to append to.
    for (;;) {
        const DataFrame frame = DataFrame::readFrom(&m_inBuffer, MaxFrameDataLength);
        if (frame.isNull())
            break;
        emit incomingMessage(frame.data());
        // A receiver may have replaced the socket; the old input went with it.
        if (m_socket != socket)
            break;
    }
}

void ClientConnection::sendToServer(const QByteArray &message)
{
    if (m_socket == nullptr) {
        qCritical() << "m_socket is nullptr";
        return;
    }
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        qCritical() << "m_socket is not connected";
        return;
    }
    // Goes through the buffer even when nothing is waiting, so that bytes left from an earlier
    // partial write go out first and frames keep their order.
    m_outBuffer.append(DataFrame(message).toByteArray());
    flushOutBuffer();
}

void ClientConnection::flushOutBuffer()
{
    if (m_outBuffer.isEmpty() || m_socket == nullptr)
        return;
    const qint64 written = m_socket->write(m_outBuffer);
    if (written < 0) {
        qCritical() << "m_socket write error";
        m_outBuffer.clear();
        // The stream may now lack part of a frame: end this connection, so that the next
        // one starts cleanly.
        m_socket->abort();
        // abort() may already have scheduled the retry through onSocketDisconnected(); the pending
        // flag then turns this call into a no-op.
        reconnectToServerWithDelay();
        return;
    }
    // If the socket takes 60 of 100 bytes, the other 40 stay at the front and are offered again
    // when the timer fires. A timer already running is left alone, so that frequent sends do not
    // keep pushing the retry back.
    m_outBuffer.remove(0, written);
    if (!m_outBuffer.isEmpty() && !m_flushTimer.isActive())
        m_flushTimer.start(std::chrono::milliseconds(m_timings.flushRetryMilliseconds));
}

} // namespace sorbel_server_control_executor_impl
