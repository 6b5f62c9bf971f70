#include "ssl/TlsServerSocket.h"

#include "ssl/TlsServerContext.h"
#include "ssl/impl/TlsDescriptorBio.h"

#include <QDebug>
#include <QHostAddress>
#include <QPointer>
#include <QSignalBlocker>
#include <QSocketNotifier>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using qtaux_network_impl::TlsDescriptorBioState;

namespace {

// The largest plain size of a TLS record: one read takes at most one record.
constexpr int ReadChunkSize = 16384;
// Small writes within a turn are joined into chunks of up to this size.
constexpr qsizetype OutputChunkSize = 16384;
// What a TLS connection may hold of a record being received, beyond the plain bytes.
constexpr qint64 TlsRecordAllowance = 16384 + 2048;

bool isTransient(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

QString openSslErrorText()
{
    QString text;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256] = {};
        ERR_error_string_n(code, buffer, sizeof(buffer));
        if (!text.isEmpty()) {
            text += QStringLiteral("; ");
        }
        text += QString::fromLatin1(buffer);
    }
    return text;
}

} // namespace

TlsServerSocket::TlsServerSocket(QObject *parent)
    : QTcpSocket(parent)
{ }

TlsServerSocket::~TlsServerSocket()
{
    // What was written before goes out as far as the system takes it now, and the connection
    // closes in order, so that a last answer is not lost. Nobody is told any more.
    const bool isOpen = state() == QAbstractSocket::ConnectedState && m_mode != Mode::Handshaking;
    if (isOpen && m_outSize > 0) {
        const QSignalBlocker blocker(this);
        flushOutput();
    }
    setSocketState(QAbstractSocket::UnconnectedState);
    teardown(isOpen ? Teardown::Graceful : Teardown::Abort);
}

bool TlsServerSocket::adoptDescriptor(qintptr descriptor)
{
    if (m_descriptor >= 0 || descriptor < 0) {
        return false;
    }
    const int fd = int(descriptor);
    sockaddr_storage peer {};
    sockaddr_storage local {};
    socklen_t peerLength = sizeof(peer);
    socklen_t localLength = sizeof(local);
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0) {
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        return false;
    }
    const auto portOf = [](const sockaddr_storage &address) -> quint16 {
        if (address.ss_family == AF_INET6) {
            return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
        }
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    };
    setPeerAddress(QHostAddress(reinterpret_cast<const sockaddr *>(&peer)));
    setPeerPort(portOf(peer));
    setLocalAddress(QHostAddress(reinterpret_cast<const sockaddr *>(&local)));
    setLocalPort(portOf(local));
    m_descriptor = fd;

    m_readNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &TlsServerSocket::onReadable);
    m_writeNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &TlsServerSocket::onWritable);

    setSocketState(QAbstractSocket::ConnectedState);
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    return true;
}

bool TlsServerSocket::startServerEncryption(const std::shared_ptr<TlsServerContext> &context)
{
    if (m_mode != Mode::Plain || !context || context->isNull() || m_descriptor < 0) {
        return false;
    }
    SSL *ssl = context->newSsl();
    if (ssl == nullptr) {
        return false;
    }
    auto state = std::make_unique<TlsDescriptorBioState>();
    state->descriptor = m_descriptor;
    // What was read for detection is the start of the handshake.
    state->prefix = readAll();
    BIO *bio = qtaux_network_impl::newTlsDescriptorBio(state.get());
    if (bio == nullptr) {
        SSL_free(ssl);
        return false;
    }
    SSL_set_bio(ssl, bio, bio);
    SSL_set_accept_state(ssl);
    m_context = context;
    m_ssl = ssl;
    m_bioState = std::move(state);
    m_mode = Mode::Handshaking;
    continueHandshake();
    return true;
}

bool TlsServerSocket::isSessionReused() const
{
    return m_ssl != nullptr && SSL_session_reused(m_ssl) == 1;
}

qint64 TlsServerSocket::heldInputBytes() const
{
    qint64 held = m_in.capacity() + QIODevice::bytesAvailable();
    // OpenSSL holds a record buffer only while part of a record waits in it.
    if (m_ssl != nullptr && m_mode != Mode::Plain && SSL_has_pending(m_ssl) == 1) {
        held += TlsRecordAllowance;
    }
    return held;
}

qint64 TlsServerSocket::peekInput(char *data, qint64 maxSize) const
{
    if (QIODevice::bytesAvailable() > 0) {
        // Someone peeked the QIODevice way: those bytes come first.
        return const_cast<TlsServerSocket *>(this)->peek(data, maxSize);
    }
    const qint64 count = qMin<qint64>(maxSize, m_in.size() - m_inOffset);
    if (count <= 0) {
        return 0;
    }
    std::memcpy(data, m_in.constData() + m_inOffset, size_t(count));
    return count;
}

bool TlsServerSocket::flush()
{
    const qint64 before = m_outSize;
    if (before > 0) {
        flushOutput();
    }
    return m_outSize < before;
}

qint64 TlsServerSocket::bytesAvailable() const
{
    return QIODevice::bytesAvailable() + (m_in.size() - m_inOffset);
}

qint64 TlsServerSocket::bytesToWrite() const
{
    return m_outSize;
}

bool TlsServerSocket::canReadLine() const
{
    return m_in.indexOf('\n', m_inOffset) >= 0 || QIODevice::canReadLine();
}

void TlsServerSocket::close()
{
    // abort() closes a device whose write channels it has removed: nothing more goes out.
    const bool aborting = writeChannelCount() == 0;
    QIODevice::close();
    if (aborting) {
        dropOutput();
        teardown(Teardown::Abort);
    } else {
        disconnectFromHost();
    }
    m_in = QByteArray();
    m_inOffset = 0;
}

void TlsServerSocket::disconnectFromHost()
{
    if (state() != QAbstractSocket::ConnectedState) {
        return;
    }
    setSocketState(QAbstractSocket::ClosingState);
    QPointer<TlsServerSocket> guard(this);
    emit stateChanged(QAbstractSocket::ClosingState);
    if (guard.isNull()) {
        return;
    }
    if (m_mode == Mode::Handshaking) {
        dropOutput();
    }
    flushOutput();
    if (guard.isNull()) {
        return;
    }
    if (m_outSize == 0 && m_retryWriteLength == 0) {
        finishDisconnect();
    }
}

void TlsServerSocket::setReadBufferSize(qint64 size)
{
    m_readBufferLimit = qMax<qint64>(0, size);
    QTcpSocket::setReadBufferSize(size);
    if (!isReadLimitReached()) {
        // Bytes may wait inside OpenSSL, which no socket notification would announce.
        scheduleRead();
    }
    updateNotifiers();
}

void TlsServerSocket::setSocketOption(QAbstractSocket::SocketOption option, const QVariant &value)
{
    const int enabled = value.toInt() != 0 ? 1 : 0;
    if (option == QAbstractSocket::LowDelayOption) {
        m_lowDelay = enabled != 0;
        if (m_descriptor >= 0) {
            ::setsockopt(m_descriptor, IPPROTO_TCP, TCP_NODELAY, &enabled, sizeof(enabled));
        }
    } else if (option == QAbstractSocket::KeepAliveOption) {
        m_keepAlive = enabled != 0;
        if (m_descriptor >= 0) {
            ::setsockopt(m_descriptor, SOL_SOCKET, SO_KEEPALIVE, &enabled, sizeof(enabled));
        }
    }
}

QVariant TlsServerSocket::socketOption(QAbstractSocket::SocketOption option)
{
    if (option == QAbstractSocket::LowDelayOption) {
        return int(m_lowDelay);
    }
    if (option == QAbstractSocket::KeepAliveOption) {
        return int(m_keepAlive);
    }
    return QVariant();
}

bool TlsServerSocket::waitForConnected(int)
{
    return state() == QAbstractSocket::ConnectedState;
}

bool TlsServerSocket::waitForReadyRead(int)
{
    return false;
}

bool TlsServerSocket::waitForBytesWritten(int)
{
    return false;
}

bool TlsServerSocket::waitForDisconnected(int)
{
    return state() == QAbstractSocket::UnconnectedState;
}

qint64 TlsServerSocket::readData(char *data, qint64 maxSize)
{
    const qint64 available = m_in.size() - m_inOffset;
    if (available <= 0) {
        if (state() != QAbstractSocket::ConnectedState || m_peerClosed) {
            return maxSize > 0 ? -1 : 0;
        }
        return 0;
    }
    const qint64 count = qMin(available, maxSize);
    // QIODevice::skip() reads with no destination.
    if (data != nullptr) {
        std::memcpy(data, m_in.constData() + m_inOffset, size_t(count));
    }
    consumeInput(count);
    return count;
}

void TlsServerSocket::consumeInput(qint64 count)
{
    const bool wasAtLimit = isReadLimitReached();
    m_inOffset += count;
    if (m_inOffset >= m_in.size()) {
        // Nothing held while nothing is pending.
        m_in = QByteArray();
        m_inOffset = 0;
    }
    if (wasAtLimit && !isReadLimitReached()) {
        scheduleRead();
    }
}

void TlsServerSocket::scheduleRead()
{
    if (m_descriptor < 0 || m_isReadScheduled) {
        return;
    }
    m_isReadScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_isReadScheduled = false;
            readFromPeer();
        },
        Qt::QueuedConnection);
}

qint64 TlsServerSocket::writeData(const char *data, qint64 size)
{
    if (state() != QAbstractSocket::ConnectedState || m_descriptor < 0) {
        return -1;
    }
    appendOutput(data, size);
    scheduleFlush();
    return size;
}

void TlsServerSocket::appendOutput(const char *data, qint64 size)
{
    if (size <= 0) {
        return;
    }
    if (!m_out.isEmpty() && m_out.last().size() + size <= OutputChunkSize) {
        m_out.last().append(data, qsizetype(size));
    } else {
        m_out.append(QByteArray(data, qsizetype(size)));
    }
    m_outSize += size;
}

void TlsServerSocket::dropOutput()
{
    m_out.clear();
    m_outOffset = 0;
    m_outSize = 0;
}

void TlsServerSocket::scheduleFlush()
{
    if (m_isFlushScheduled) {
        return;
    }
    m_isFlushScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_isFlushScheduled = false;
            flushOutput();
        },
        Qt::QueuedConnection);
}

void TlsServerSocket::flushOutput()
{
    if (m_descriptor < 0 || m_mode == Mode::Handshaking) {
        return;
    }
    qint64 written = 0;
    bool failed = false;
    QString failure;
    m_wantsWritable = false;
    while (m_outSize > 0) {
        const QByteArray &front = m_out.first();
        const char *bytes = front.constData() + m_outOffset;
        const qsizetype frontLeft = front.size() - m_outOffset;
        qint64 sent = 0;
        if (m_mode == Mode::Encrypted) {
            const int length
                = m_retryWriteLength > 0 ? m_retryWriteLength : int(qMin<qsizetype>(frontLeft, 1 << 30));
            ERR_clear_error();
            const int result = SSL_write(m_ssl, bytes, length);
            if (result <= 0) {
                const int error = SSL_get_error(m_ssl, result);
                if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) {
                    m_retryWriteLength = length;
                    m_wantsWritable = error == SSL_ERROR_WANT_WRITE;
                    break;
                }
                failed = true;
                failure = openSslErrorText();
                if (failure.isEmpty()) {
                    failure = QString::fromLocal8Bit(std::strerror(m_bioState->lastErrno));
                }
                break;
            }
            m_retryWriteLength = 0;
            sent = result;
        } else {
            const ssize_t result = ::send(m_descriptor, bytes, size_t(frontLeft), MSG_NOSIGNAL);
            if (result < 0) {
                if (isTransient(errno)) {
                    m_wantsWritable = true;
                    break;
                }
                failed = true;
                failure = QString::fromLocal8Bit(std::strerror(errno));
                break;
            }
            sent = result;
        }
        written += sent;
        m_outSize -= sent;
        m_outOffset += sent;
        if (m_outOffset >= front.size()) {
            m_out.removeFirst();
            m_outOffset = 0;
        }
    }
    if (m_outSize == 0) {
        m_out = QList<QByteArray>();
    }
    updateNotifiers();
    QPointer<TlsServerSocket> guard(this);
    if (written > 0) {
        emit bytesWritten(written);
        if (guard.isNull()) {
            return;
        }
    }
    if (failed) {
        onPeerClosed(QAbstractSocket::RemoteHostClosedError, failure);
        return;
    }
    if (state() == QAbstractSocket::ClosingState && m_outSize == 0 && m_retryWriteLength == 0) {
        finishDisconnect();
    }
}

bool TlsServerSocket::isReadLimitReached() const
{
    // Only our own buffer counts: QIODevice::peek() on an unbuffered device moves the peeked bytes into
    // QIODevice's buffer, and reads from there never come back to us to resume reading.
    return m_readBufferLimit > 0 && m_in.size() - m_inOffset >= m_readBufferLimit;
}

void TlsServerSocket::updateNotifiers()
{
    if (m_readNotifier == nullptr) {
        return;
    }
    const bool open = m_descriptor >= 0;
    const bool reading = open && !m_peerClosed && (m_mode == Mode::Handshaking || !isReadLimitReached());
    if (m_readNotifier->isEnabled() != reading) {
        m_readNotifier->setEnabled(reading);
    }
    if (m_writeNotifier->isEnabled() != (open && m_wantsWritable)) {
        m_writeNotifier->setEnabled(open && m_wantsWritable);
    }
}

void TlsServerSocket::onReadable()
{
    if (m_mode == Mode::Handshaking) {
        continueHandshake();
        return;
    }
    if (m_retryWriteLength > 0 && !m_wantsWritable) {
        // A write waited for the peer's bytes (a key update).
        flushOutput();
    }
    readFromPeer();
}

void TlsServerSocket::onWritable()
{
    m_wantsWritable = false;
    if (m_mode == Mode::Handshaking) {
        continueHandshake();
        return;
    }
    flushOutput();
}

void TlsServerSocket::continueHandshake()
{
    if (m_mode != Mode::Handshaking || m_ssl == nullptr) {
        return;
    }
    ERR_clear_error();
    const int result = SSL_do_handshake(m_ssl);
    if (result == 1) {
        m_mode = Mode::Encrypted;
        m_wantsWritable = false;
        updateNotifiers();
        QPointer<TlsServerSocket> guard(this);
        emit encrypted();
        if (guard.isNull()) {
            return;
        }
        // Data may have come with the end of the handshake.
        readFromPeer();
        if (!guard.isNull() && m_outSize > 0) {
            flushOutput();
        }
        return;
    }
    const int error = SSL_get_error(m_ssl, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        m_wantsWritable = error == SSL_ERROR_WANT_WRITE;
        updateNotifiers();
        return;
    }
    QString text = openSslErrorText();
    if (text.isEmpty()) {
        text = m_bioState->lastErrno != 0 ? QString::fromLocal8Bit(std::strerror(m_bioState->lastErrno))
                                          : QStringLiteral("the peer closed the connection");
    }
    qDebug().noquote() << "TLS handshake with" << peerText() << "failed:" << text;
    onPeerClosed(QAbstractSocket::SslHandshakeFailedError, text);
}

void TlsServerSocket::readFromPeer()
{
    if (m_isReading || m_descriptor < 0 || m_peerClosed || m_mode == Mode::Handshaking) {
        updateNotifiers();
        return;
    }
    m_isReading = true;
    const qint64 before = bytesAvailable();
    bool peerClosed = false;
    while (!isReadLimitReached() && readChunk(&peerClosed)) { }
    m_isReading = false;
    const qint64 received = bytesAvailable() - before;
    updateNotifiers();
    QPointer<TlsServerSocket> guard(this);
    if (received > 0) {
        emit readyRead();
        if (guard.isNull()) {
            return;
        }
    }
    if (peerClosed && !m_peerClosed) {
        onPeerClosed(
            QAbstractSocket::RemoteHostClosedError, QStringLiteral("The remote host closed the connection"));
    }
}

bool TlsServerSocket::readChunk(bool *peerClosed)
{
    // Read into the stack and keep only what came: a small request costs a small buffer.
    char target[ReadChunkSize];
    qint64 got = 0;
    bool more = true;
    if (m_mode == Mode::Encrypted) {
        ERR_clear_error();
        const int result = SSL_read(m_ssl, target, ReadChunkSize);
        if (result > 0) {
            got = result;
        } else {
            more = false;
            const int error = SSL_get_error(m_ssl, result);
            if (error == SSL_ERROR_WANT_WRITE) {
                m_wantsWritable = true;
            } else if (error != SSL_ERROR_WANT_READ) {
                // A close_notify, the end of the stream, or a failure.
                if (error != SSL_ERROR_ZERO_RETURN) {
                    const QString text = openSslErrorText();
                    if (!text.isEmpty()) {
                        qDebug().noquote() << "TLS connection of" << peerText() << "ends:" << text;
                    }
                }
                *peerClosed = true;
            }
        }
    } else {
        const ssize_t result = ::recv(m_descriptor, target, size_t(ReadChunkSize), 0);
        if (result > 0) {
            got = result;
        } else {
            more = false;
            if (result == 0 || !isTransient(errno)) {
                *peerClosed = true;
            }
        }
    }
    if (got > 0) {
        if (m_inOffset == m_in.size()) {
            m_in = QByteArray(target, qsizetype(got));
            m_inOffset = 0;
        } else {
            m_in.append(target, qsizetype(got));
        }
    }
    return more;
}

void TlsServerSocket::onPeerClosed(QAbstractSocket::SocketError error, const QString &errorText)
{
    if (m_peerClosed || m_descriptor < 0) {
        return;
    }
    m_peerClosed = true;
    const bool wasHandshaking = m_mode == Mode::Handshaking;
    setSocketError(error);
    setErrorString(errorText);
    QPointer<TlsServerSocket> guard(this);
    emit errorOccurred(error);
    if (guard.isNull()) {
        return;
    }
    if (!wasHandshaking && error == QAbstractSocket::RemoteHostClosedError && m_outSize == 0) {
        emit readChannelFinished();
        if (guard.isNull()) {
            return;
        }
    }
    dropOutput();
    teardown(Teardown::Abort);
}

void TlsServerSocket::finishDisconnect()
{
    teardown(Teardown::Graceful);
}

void TlsServerSocket::teardown(Teardown how)
{
    if (m_descriptor >= 0) {
        if (m_readNotifier != nullptr) {
            m_readNotifier->setEnabled(false);
            m_writeNotifier->setEnabled(false);
        }
        if (how == Teardown::Graceful) {
            if (m_mode == Mode::Encrypted && !m_peerClosed) {
                ERR_clear_error();
                SSL_shutdown(m_ssl);
            }
            // Unread bytes would turn the close into a reset that may destroy the last bytes
            // sent: they are read and dropped first.
            char sink[4096];
            for (int round = 0; round < 16 && ::recv(m_descriptor, sink, sizeof(sink), 0) > 0; ++round) { }
            ::shutdown(m_descriptor, SHUT_RDWR);
        }
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    if (m_ssl != nullptr) {
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    m_bioState.reset();
    m_context.reset();
    m_retryWriteLength = 0;
    m_wantsWritable = false;
    dropOutput();
    if (state() != QAbstractSocket::UnconnectedState) {
        setSocketState(QAbstractSocket::UnconnectedState);
        QPointer<TlsServerSocket> guard(this);
        emit stateChanged(QAbstractSocket::UnconnectedState);
        if (guard.isNull()) {
            return;
        }
        emit disconnected();
    }
}

QString TlsServerSocket::peerText() const
{
    return peerAddress().toString() + QLatin1Char(':') + QString::number(peerPort());
}
