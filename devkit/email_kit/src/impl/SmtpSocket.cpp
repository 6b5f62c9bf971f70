/*
 * Keeps a connection to a mail server: it connects, lets a session establisher log in, then
 * carries mail commands out and reply lines back. setState is the hub. Each attempt gets a new TLS
 * socket and line reader on entering Connecting, and both are given up on entering Disconnected.
 * Handlers that end a connection over an error store it in m_error before they call setState,
 * because entering Disconnected reads it to choose between QUIT and a retry. A single reply timer
 * bounds the waits for the server.
 */
#include "impl/SmtpSocket.h"

#include "impl/SmtpLineReader.h"
#include "impl/SmtpSessionEstablisher.h"

#include <QDebug>
#include <QMetaEnum>
#include <QSslSocket>
#include <QStringList>
#include <QTimer>

namespace email_kit_impl {

SmtpSocket::SmtpSocket(const SmtpClientConfig &config, const SmtpTimings &timings, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_timings(timings)
    , m_reconnectTimer(new QTimer(this))
    , m_replyTimer(new QTimer(this))
{
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer, &QTimer::timeout, this, &SmtpSocket::reconnect);
    m_replyTimer->setSingleShot(true);
    connect(m_replyTimer, &QTimer::timeout, this, &SmtpSocket::onReplyTimeout);
    // The first connection starts on the next turn, after the creator has connected.
    m_reconnectTimer->start(0);
}

SmtpSocket::~SmtpSocket()
{
    // Runs while the timers and the TLS socket, which are children, still exist. A session that
    // was Ready thus still gets its QUIT.
    setState(Disconnected);
}

void SmtpSocket::write(const QByteArray &data, ReplyWait replyWait)
{
    // Mail commands pass in Ready alone and session commands in Connected alone, so the two cannot
    // mix. Data offered in another state is dropped without notice.
    if (m_state != Ready) {
        return;
    }
    m_sslSocket->write(data);
    // Both flags must be set before the timer is armed, as the first selects its length. If all
    // bytes have left already, m_isUploading stays false and the wait for the reply begins at
    // once.
    m_isAwaitingDataEnd = replyWait == ReplyWait::FromLastByteWritten;
    m_isUploading = m_isAwaitingDataEnd && unwrittenBytes() > 0;
    armReplyTimer();
}

void SmtpSocket::backOffReconnect(int failedAttempts)
{
    // Stretches a retry that is already scheduled and starts none itself, so it has to be called
    // after the failed connection was closed.
    if (!m_reconnectTimer->isActive() || failedAttempts <= 1) {
        return;
    }
    constexpr int MaxDoublings = 6;
    // With a delay of 1000 ms, the third failure waits 1000 << 2 = 4000 ms. From the seventh on it
    // stays at 64 times the delay, which also keeps the shift small.
    m_reconnectTimer->start(m_timings.m_reconnectDelayMs << qMin(failedAttempts - 1, MaxDoublings));
}

qint64 SmtpSocket::unwrittenBytes() const
{
    // Under TLS, bytes waiting to be encrypted and encrypted bytes waiting to be sent are counted
    // apart; the upload is over when both counts are zero.
    return m_sslSocket->bytesToWrite() + m_sslSocket->encryptedBytesToWrite();
}

void SmtpSocket::onBytesWritten()
{
    if (!m_isUploading || m_sslSocket == nullptr) {
        return;
    }
    // Progress re-arms the limit; after the last byte it bounds the wait for the reply.
    m_isUploading = unwrittenBytes() > 0;
    armReplyTimer();
}

void SmtpSocket::writeSessionCommand(const QByteArray &data)
{
    if (m_state != Connected) {
        return;
    }
    m_sslSocket->write(data);
    armReplyTimer();
}

void SmtpSocket::startClientEncryption()
{
    if (m_state != Connected) {
        return;
    }
    // Has to precede the handshake, after which plain text left over could be taken for encrypted
    // replies. For STARTTLS this runs inside the reader's own emit and ends that read as well.
    m_lineReader->discardReceivedBytes();
    armReplyTimer();
    m_sslSocket->startClientEncryption();
}

void SmtpSocket::reconnect()
{
    if (m_state == Disconnected) {
        setState(Connecting);
    }
}

void SmtpSocket::setState(State state)
{
    if (state == m_state) {
        return;
    }
    const State previousState = m_state;
    // Set before the reactions below, which depend on it: the session establisher's constructor
    // may call startClientEncryption, and that does nothing unless the state is Connected.
    m_state = state;
    switch (state) {
    case Connecting:
        enterConnecting();
        break;
    case Connected:
        qInfo().nospace() << "Connected to: " << m_config.hostPort();
        // The wait for the greeting (and, for SMTPS, the handshake) starts now.
        armReplyTimer();
        m_sessionEstablisher = new SmtpSessionEstablisher(this);
        connect(m_sessionEstablisher, &SmtpSessionEstablisher::stateChanged, this,
            &SmtpSocket::onSmtpSessionEstablisherStateChanged);
        break;
    case Ready:
        // Done before stateChanged is emitted, so whoever starts sending mail on Ready no longer
        // shares the reply lines with the establisher.
        releaseSessionEstablisher();
        break;
    case Disconnected:
        enterDisconnected(previousState);
        break;
    }
    // A reaction above (a synchronous socket error) may already have moved on and told.
    if (m_state == state) {
        emit stateChanged();
    }
}

void SmtpSocket::enterConnecting()
{
    qInfo().nospace() << "Connecting to: " << m_config.hostPort();
    // Numbers the attempt, so that a queued onSocketUnconnected from an earlier socket can be told
    // apart and ignored.
    ++m_connectionAttempt;
    m_error = SmtpSocketError();
    m_sslSocket = new QSslSocket(this);
    m_sslSocket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // The handlers are connected before connectToHost, since that call may report an error before
    // it returns.
    connect(m_sslSocket, &QAbstractSocket::stateChanged, this, &SmtpSocket::onSocketStateChanged);
    connect(m_sslSocket, &QAbstractSocket::errorOccurred, this, &SmtpSocket::onSocketErrorOccured);
    connect(m_sslSocket, qOverload<const QList<QSslError> &>(&QSslSocket::sslErrors), this,
        &SmtpSocket::onSocketSslErrorsOccured);
    connect(m_sslSocket, &QIODevice::bytesWritten, this, &SmtpSocket::onBytesWritten);
    connect(m_sslSocket, &QSslSocket::encryptedBytesWritten, this, &SmtpSocket::onBytesWritten);
    m_lineReader = new SmtpLineReader(m_sslSocket, m_sslSocket);
    connect(m_lineReader, &SmtpLineReader::ready, this, &SmtpSocket::onLineReaderReady);
    connect(m_lineReader, &SmtpLineReader::replyTooLong, this, &SmtpSocket::onReplyTooLong);
    // Connecting and the greeting are bounded like every other wait for the server.
    armReplyTimer();
    m_sslSocket->connectToHost(
        m_config.host(), m_config.port(), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void SmtpSocket::enterDisconnected(State previousState)
{
    qInfo().nospace() << "Connection closed: " << m_config.hostPort();
    m_replyTimer->stop();
    m_isUploading = false;
    m_isAwaitingDataEnd = false;
    releaseSessionEstablisher();
    if (m_sslSocket != nullptr) {
        // QUIT is for a session that was Ready and ends without an error. During set-up or after a
        // failure the connection is closed without it.
        if (m_error.isNull() && previousState == Ready) {
            m_sslSocket->write("QUIT\r\n");
            if (m_sslSocket->bytesToWrite() > 0) {
                m_sslSocket->flush();
            }
        }
        // This cuts the signal connections, not the network link. Otherwise disconnectFromHost
        // below would report its state changes back to this object.
        m_sslSocket->disconnect();
        // Lines still in the reader's hands must reach nobody.
        m_lineReader->disconnect();
        m_sslSocket->disconnectFromHost();
        // Deferred because a signal of this very socket, or of the reader it owns, may have led
        // here. The pointers are cleared at once, and queued calls test for that.
        m_sslSocket->deleteLater();
        m_sslSocket = nullptr;
        m_lineReader = nullptr;
    }
    // Without a retryable error no further attempt is scheduled here.
    if (m_error.isRetryable()) {
        m_reconnectTimer->start(m_timings.m_reconnectDelayMs);
    }
}

void SmtpSocket::releaseSessionEstablisher()
{
    if (m_sessionEstablisher == nullptr) {
        return;
    }
    // It may be emitting the signal that brought us here: it goes on the next turn.
    m_sessionEstablisher->disconnect();
    // Stops reply lines from reaching the establisher while it awaits deletion. The socket's
    // encrypted signal is cut below, which is why enterDisconnected calls this before it lets go
    // of m_sslSocket.
    disconnect(this, nullptr, m_sessionEstablisher, nullptr);
    if (m_sslSocket != nullptr) {
        m_sslSocket->disconnect(m_sessionEstablisher);
    }
    m_sessionEstablisher->deleteLater();
    m_sessionEstablisher = nullptr;
}

void SmtpSocket::armReplyTimer()
{
    // Starting a running timer restarts it, so each call grants the full limit again.
    m_replyTimer->start(replyTimeoutMs());
}

qint64 SmtpSocket::replyTimeoutMs() const
{
    return m_isAwaitingDataEnd ? m_timings.m_dataEndReplyTimeoutMs : m_timings.m_replyTimeoutMs;
}

void SmtpSocket::onSocketStateChanged(QAbstractSocket::SocketState socketState)
{
    if (socketState == QAbstractSocket::UnconnectedState) {
        // The TLS socket passes on its inner connection's state before that connection's
        // error (a refusal, a name that does not resolve): the error, which follows at once,
        // decides; what is left is decided on the next turn.
        QMetaObject::invokeMethod(
            this, [this, attempt = m_connectionAttempt] { onSocketUnconnected(attempt); },
            Qt::QueuedConnection);
    } else if (socketState == QAbstractSocket::ConnectedState) {
        // Set on the TCP connection, under TLS as well (started later, on this connection).
        if (m_timings.m_sendBufferSize > 0) {
            m_sslSocket->setSocketOption(
                QAbstractSocket::SendBufferSizeSocketOption, m_timings.m_sendBufferSize);
        }
        setState(Connected);
    }
}

void SmtpSocket::onSocketUnconnected(quint64 connectionAttempt)
{
    // Skips the call if a newer attempt has begun or if the error that followed the state change
    // has already closed this connection.
    if (connectionAttempt != m_connectionAttempt || m_sslSocket == nullptr || m_state == Disconnected) {
        return;
    }
    m_error = SmtpSocketError::fromSocketError(m_sslSocket->error());
    if (!m_error.isNull()) {
        qWarning().nospace() << "Socket Error: " << m_sslSocket->error();
    }
    setState(Disconnected);
}

void SmtpSocket::onSocketErrorOccured(QAbstractSocket::SocketError socketError)
{
    qWarning().nospace() << "Socket Error: " << socketError;
    m_error = SmtpSocketError::fromSocketError(socketError);
    setState(Disconnected);
}

void SmtpSocket::onSocketSslErrorsOccured(const QList<QSslError> &errors)
{
    // Not ignored: the handshake fails and the connection ends with a TLS error.
    qWarning().noquote() << "SSL Handshake failed: " + sslErrorsToString(errors);
}

void SmtpSocket::onSmtpSessionEstablisherStateChanged()
{
    if (m_sessionEstablisher == nullptr) {
        return;
    }
    switch (m_sessionEstablisher->state()) {
    case SmtpSessionEstablisher::SessionReady:
        setState(Ready);
        return;
    case SmtpSessionEstablisher::AuthFailed:
        m_error = SmtpSocketError(SmtpSocketError::AuthenticationFailed);
        break;
    case SmtpSessionEstablisher::StartTlsUnavailable:
        m_error = SmtpSocketError(SmtpSocketError::TlsError);
        break;
    case SmtpSessionEstablisher::SessionFailed:
        m_error = SmtpSocketError(SmtpSocketError::ProtocolError);
        break;
    default:
        // The establisher also signals after each command it writes; those steps need no reaction.
        return;
    }
    setState(Disconnected);
}

void SmtpSocket::onLineReaderReady(const SmtpLine &line)
{
    // Continuation lines leave the timer running, so a reply sent in slow pieces still has to end
    // within the limit.
    if (line.isLastLine()) {
        // An early reply (a refusal during the upload) ends the wait as well.
        m_isUploading = false;
        m_isAwaitingDataEnd = false;
        m_replyTimer->stop();
    }
    // Comes last because a receiver may write the next command at once and arm the timer for it;
    // stopping the timer afterwards would leave that wait unbounded.
    emit newSmtpLine(line);
}

void SmtpSocket::onReplyTooLong()
{
    qWarning().nospace() << "SMTP reply longer than " << SmtpLineReader::MaxReplySize
                         << " bytes, closing the connection to: " << m_config.hostPort();
    m_error = SmtpSocketError(SmtpSocketError::ProtocolError);
    setState(Disconnected);
}

void SmtpSocket::onReplyTimeout()
{
    if (m_state == Disconnected) {
        return;
    }
    // Logged before setState, which clears m_isAwaitingDataEnd: afterwards replyTimeoutMs could
    // name another limit than the one that ran out.
    qWarning().nospace() << "SMTP server did not answer within " << replyTimeoutMs()
                         << " ms, closing the connection to: " << m_config.hostPort();
    m_error = SmtpSocketError(SmtpSocketError::TransientError);
    setState(Disconnected);
}

QString SmtpSocket::sslErrorsToString(const QList<QSslError> &errors)
{
    const QMetaEnum errorEnum = QMetaEnum::fromType<QSslError::SslError>();
    QStringList items;
    for (const QSslError &error : errors) {
        // valueToKey gives null for a value the enum does not name, and the number is shown
        // instead. An empty list yields "{}".
        const char *name = errorEnum.valueToKey(error.error());
        items.append(QStringLiteral("QSslError[error=%1, errorString=%2]")
                         .arg(name != nullptr ? QString::fromLatin1(name) : QString::number(error.error()),
                             error.errorString()));
    }
    return QLatin1Char('{') + items.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace email_kit_impl
