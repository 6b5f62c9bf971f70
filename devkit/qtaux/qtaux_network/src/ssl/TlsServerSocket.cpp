#include "ssl/TlsServerSocket.h"

#include "diagnostics/PeerLogLines.h"
#include "ssl/TlsServerContext.h"
#include "ssl/impl/SocketLingerer.h"
#include "ssl/impl/TlsDescriptorBio.h"

#include <QDebug>
#include <QHostAddress>
#include <QPointer>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QTimer>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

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

// Lines about one peer's bytes (failed handshakes, broken connections, key update floods): the
// first of a minute for each peer and kind of line as they are, the rest told in one summary a
// minute, whatever thread its sockets are on: a flood of failed handshakes does not hide that
// the same peer was closed for its key updates. They share the process's table with the other
// lines about peers, so that the process's bound holds.
enum class PeerLine { HandshakeFailed, ConnectionBroken, KeyUpdateFlood };

bool admitPeerLine(PeerLine kind, const QHostAddress &peer)
{
    static const PeerLogLines lines(nullptr, PeerLogLimiter::Lines {1, PeerLogLimiter::LeftOut::Summarised});
    switch (kind) {
    case PeerLine::HandshakeFailed:
        return lines.admit(peer, QStringLiteral("TLS handshake failed"));
    case PeerLine::ConnectionBroken:
        return lines.admit(peer, QStringLiteral("TLS connection ends"));
    case PeerLine::KeyUpdateFlood:
        return lines.admit(peer, QStringLiteral("Closing the TLS connection: key updates"));
    }
    return true;
}

qint64 steadyMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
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
    SSL_set_msg_callback(ssl, qtaux_network_impl::noteTlsMessages);
    SSL_set_msg_callback_arg(ssl, state.get());
    SSL_set_accept_state(ssl);
    m_context = context;
    m_ssl = ssl;
    m_bioState = std::move(state);
    m_mode = Mode::Handshaking;
    // The first step waits for the next turn of the event loop. Taken here, with the whole of a
    // peer's flight already there (a resumed session on a busy machine: its Finished and its
    // first request arrive while this step still runs), the handshake would end inside this
    // call and emit encrypted() and readyRead() before the caller could connect to them, and
    // the connection would wait for a signal that has been and gone. Should the read
    // notification take the step first, the queued one merely tries again.
    QMetaObject::invokeMethod(this, &TlsServerSocket::continueHandshake, Qt::QueuedConnection);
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

qint64 TlsServerSocket::heldOutputBytes() const
{
    qint64 held = m_outCapacity;
    // OpenSSL holds a record it sends in a buffer of its own until the system has taken it
    // (SSL_MODE_RELEASE_BUFFERS gives it back then).
    if (m_outSize > 0 && m_mode == Mode::Encrypted) {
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

void TlsServerSocket::holdOpen()
{
    m_isHeldOpen = true;
}

void TlsServerSocket::releaseHold()
{
    m_isHeldOpen = false;
    if (m_peerEndedTimer != nullptr && state() == QAbstractSocket::ConnectedState) {
        m_peerEndedTimer->start();
    }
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
        // After the peer's end of stream the socket stays open for writing: nothing to read.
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
    if (m_peerEndedTimer != nullptr) {
        m_peerEndedTimer->start();
    }
    return size;
}

void TlsServerSocket::appendOutput(const char *data, qint64 size)
{
    if (size <= 0) {
        return;
    }
    if (!m_out.isEmpty() && m_out.last().size() + size <= OutputChunkSize) {
        QByteArray &last = m_out.last();
        const qint64 capacityBefore = last.capacity();
        last.append(data, qsizetype(size));
        m_outCapacity += last.capacity() - capacityBefore;
    } else {
        m_out.append(QByteArray(data, qsizetype(size)));
        m_outCapacity += m_out.last().capacity();
    }
    m_outSize += size;
}

void TlsServerSocket::dropOutput()
{
    m_out.clear();
    m_outOffset = 0;
    m_outSize = 0;
    m_outCapacity = 0;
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
            m_bioState->resetErrno();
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
                    failure = m_bioState->lastErrno != 0
                        ? QString::fromLocal8Bit(std::strerror(m_bioState->lastErrno))
                        : QStringLiteral("the connection broke");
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
            m_outCapacity -= front.capacity();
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
    // Reading pauses while a read or a handshake step waits to write: the peer's bytes would
    // wake the thread again and again for nothing.
    const bool handshaking = m_mode == Mode::Handshaking;
    const bool reading = open && !m_peerClosed && !m_peerEndedWriting && !m_readWantsWritable
        && (handshaking ? !m_wantsWritable : !isReadLimitReached());
    if (m_readNotifier->isEnabled() != reading) {
        m_readNotifier->setEnabled(reading);
    }
    const bool writing = open && (m_wantsWritable || m_readWantsWritable);
    if (m_writeNotifier->isEnabled() != writing) {
        m_writeNotifier->setEnabled(writing);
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
        QPointer<TlsServerSocket> guard(this);
        flushOutput();
        if (guard.isNull()) {
            return;
        }
    }
    readFromPeer();
}

void TlsServerSocket::onWritable()
{
    m_wantsWritable = false;
    const bool readWaited = std::exchange(m_readWantsWritable, false);
    if (m_mode == Mode::Handshaking) {
        continueHandshake();
        return;
    }
    QPointer<TlsServerSocket> guard(this);
    flushOutput();
    if (!guard.isNull() && readWaited) {
        // The read that had to send first (an answer to a key update) goes on.
        readFromPeer();
    }
}

void TlsServerSocket::continueHandshake()
{
    if (m_mode != Mode::Handshaking || m_ssl == nullptr) {
        return;
    }
    ERR_clear_error();
    m_bioState->resetErrno();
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
    // Refused here: this side sent a fatal alert for what the peer sent. The peer's own alert,
    // its end of stream and its break get none (the descriptor's end or failure is a system
    // error to OpenSSL, not a record it failed to read).
    m_hasRefusedHandshake = m_bioState->hasSentFatalAlert;
    QString text = openSslErrorText();
    if (text.isEmpty()) {
        text = m_bioState->lastErrno != 0 ? QString::fromLocal8Bit(std::strerror(m_bioState->lastErrno))
                                          : QStringLiteral("the peer closed the connection");
    }
    if (admitPeerLine(PeerLine::HandshakeFailed, peerAddress())) {
        qDebug().noquote() << "TLS handshake with" << peerText() << "failed:" << text;
    }
    onPeerClosed(QAbstractSocket::SslHandshakeFailedError, text);
}

void TlsServerSocket::readFromPeer()
{
    if (m_isReading || m_descriptor < 0 || m_peerClosed || m_peerEndedWriting || m_readWantsWritable
        || m_mode == Mode::Handshaking) {
        updateNotifiers();
        return;
    }
    m_isReading = true;
    const qint64 before = bytesAvailable();
    ReadStop stop = ReadStop::More;
    QString failure;
    // A bounded share of the thread per turn: what is left is read on a later turn (the
    // socket's notification repeats while bytes wait).
    for (int records = 0; stop == ReadStop::More && records < MaxRecordsPerRead && !isReadLimitReached();
         ++records) {
        stop = readChunk(MaxRecordsPerRead - records, &failure);
    }
    m_isReading = false;
    releaseInputSlack();
    const bool isFlood = m_mode == Mode::Encrypted && isKeyUpdateFlood();
    if (stop == ReadStop::More && !isReadLimitReached() && m_ssl != nullptr && SSL_has_pending(m_ssl) == 1) {
        scheduleRead();
    }
    const qint64 received = bytesAvailable() - before;
    updateNotifiers();
    QPointer<TlsServerSocket> guard(this);
    if (received > 0) {
        emit readyRead();
        if (guard.isNull()) {
            return;
        }
    }
    if (isFlood) {
        const QString text = QStringLiteral("more than %1 key updates in a minute")
                                 .arg(m_context ? m_context->maxKeyUpdatesPerMinute() : 0);
        if (admitPeerLine(PeerLine::KeyUpdateFlood, peerAddress())) {
            qWarning().noquote() << "Closing the TLS connection of" << peerText() + QStringLiteral(":")
                                 << text;
        }
        onPeerClosed(QAbstractSocket::SslInternalError, text);
        return;
    }
    if (stop == ReadStop::Failed) {
        onPeerClosed(QAbstractSocket::RemoteHostClosedError, failure);
    } else if (stop == ReadStop::PeerEnded) {
        onPeerEndedWriting();
    }
}

TlsServerSocket::ReadStop TlsServerSocket::readChunk(int recordsLeft, QString *failure)
{
    // A record is read into the free tail of the input when it has room for one. Otherwise a
    // stream (a record's worth or more waits behind the turn's first record, or behind bytes
    // still pending) gets one buffer sized once for the rest of the turn; anything else is
    // read into the stack and kept at its own size: a small request costs a small buffer.
    char stackTarget[ReadChunkSize];
    const qsizetype pending = m_in.size() - m_inOffset;
    bool intoTail = m_in.capacity() - m_in.size() >= ReadChunkSize && m_in.isDetached();
    if (!intoTail && (pending > 0 || recordsLeft < MaxRecordsPerRead)) {
        const qint64 waiting = bytesWaitingToBeRead();
        if (waiting >= ReadChunkSize) {
            reserveInputForTurn(recordsLeft, waiting);
            intoTail = true;
        }
    }
    const qsizetype tailStart = m_in.size();
    char *target = stackTarget;
    if (intoTail) {
        // Within the capacity: no reallocation, and resizing back keeps the capacity.
        m_in.resize(tailStart + ReadChunkSize);
        target = m_in.data() + tailStart;
    }
    qint64 got = 0;
    ReadStop stop = ReadStop::More;
    if (m_mode == Mode::Encrypted) {
        ERR_clear_error();
        m_bioState->resetErrno();
        const int result = SSL_read(m_ssl, target, ReadChunkSize);
        if (result > 0) {
            got = result;
        } else {
            const int error = SSL_get_error(m_ssl, result);
            if (error == SSL_ERROR_WANT_READ) {
                // No bytes, or a record that was not data (a key update, a ticket): either way
                // this turn's reading ends here.
                stop = ReadStop::Wait;
            } else if (error == SSL_ERROR_WANT_WRITE) {
                m_readWantsWritable = true;
                stop = ReadStop::Wait;
            } else if (error == SSL_ERROR_ZERO_RETURN
                || (m_bioState->endOfStream && m_bioState->lastErrno == 0)) {
                // close_notify, or the end of the stream without it: the peer's writing ends.
                stop = ReadStop::PeerEnded;
            } else {
                stop = ReadStop::Failed;
                *failure = openSslErrorText();
                if (failure->isEmpty()) {
                    *failure = m_bioState->lastErrno != 0
                        ? QString::fromLocal8Bit(std::strerror(m_bioState->lastErrno))
                        : QStringLiteral("the connection broke");
                }
                if (admitPeerLine(PeerLine::ConnectionBroken, peerAddress())) {
                    qDebug().noquote() << "TLS connection of" << peerText() << "ends:" << *failure;
                }
            }
            // Whatever the call left in the thread's error queue is not read by anyone.
            ERR_clear_error();
        }
    } else {
        const ssize_t result = ::recv(m_descriptor, target, size_t(ReadChunkSize), 0);
        if (result > 0) {
            got = result;
        } else if (result == 0) {
            stop = ReadStop::PeerEnded;
        } else if (isTransient(errno)) {
            stop = ReadStop::Wait;
        } else {
            stop = ReadStop::Failed;
            *failure = QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    if (intoTail) {
        m_in.resize(tailStart + qsizetype(got));
    } else if (got > 0) {
        if (pending == 0) {
            m_in = QByteArray(stackTarget, qsizetype(got));
            m_inOffset = 0;
        } else {
            m_in.append(stackTarget, qsizetype(got));
        }
    }
    return stop;
}

qint64 TlsServerSocket::bytesWaitingToBeRead() const
{
    int queued = 0;
    if (m_descriptor < 0 || ::ioctl(m_descriptor, FIONREAD, &queued) != 0 || queued < 0) {
        queued = 0;
    }
    qint64 waiting = queued;
    if (m_mode == Mode::Encrypted) {
        // Decrypted bytes are never more than the encrypted ones they came in.
        waiting += SSL_pending(m_ssl);
        if (m_bioState) {
            waiting += m_bioState->prefix.size() - m_bioState->prefixOffset;
        }
    }
    return waiting;
}

void TlsServerSocket::reserveInputForTurn(int recordsLeft, qint64 waiting)
{
    const qsizetype pending = m_in.size() - m_inOffset;
    // Whole records: the turn's records left, as many as the waiting bytes may fill and, under
    // a read limit, as many as may still be read below it (the last one may pass it).
    qint64 records = qMin<qint64>(recordsLeft, (waiting + ReadChunkSize - 1) / ReadChunkSize);
    if (m_readBufferLimit > 0) {
        records = qMin(
            records, (qMax<qint64>(0, m_readBufferLimit - pending) + ReadChunkSize - 1) / ReadChunkSize);
    }
    const qsizetype wanted = pending + qsizetype(qMax<qint64>(records, 1) * ReadChunkSize);
    if (m_in.capacity() >= wanted && m_in.isDetached()) {
        // The consumed front makes room: the pending bytes move down.
        std::memmove(m_in.data(), m_in.constData() + m_inOffset, size_t(pending));
        m_in.resize(pending);
        m_inOffset = 0;
        return;
    }
    QByteArray grown;
    grown.reserve(wanted);
    grown.append(m_in.constData() + m_inOffset, pending);
    m_in = std::move(grown);
    m_inOffset = 0;
}

void TlsServerSocket::releaseInputSlack()
{
    if (m_in.capacity() - m_in.size() <= TlsRecordAllowance) {
        return;
    }
    // More room was reserved than the turn found: what is held is kept at its own size.
    const qsizetype pending = m_in.size() - m_inOffset;
    m_in = pending > 0 ? QByteArray(m_in.constData() + m_inOffset, pending) : QByteArray();
    m_inOffset = 0;
}

bool TlsServerSocket::isKeyUpdateFlood()
{
    const int received = std::exchange(m_bioState->keyUpdates, 0);
    if (received == 0 || !m_context) {
        return false;
    }
    const qint64 now = steadyMillis();
    if (m_keyUpdateWindowStart < 0 || now - m_keyUpdateWindowStart >= 60000) {
        m_keyUpdateWindowStart = now;
        m_keyUpdatesInWindow = 0;
    }
    m_keyUpdatesInWindow += received;
    return m_keyUpdatesInWindow > m_context->maxKeyUpdatesPerMinute();
}

void TlsServerSocket::onPeerEndedWriting()
{
    if (m_peerEndedWriting || m_descriptor < 0) {
        return;
    }
    m_peerEndedWriting = true;
    updateNotifiers();
    QPointer<TlsServerSocket> guard(this);
    emit readChannelFinished();
    if (guard.isNull() || state() != QAbstractSocket::ConnectedState) {
        return;
    }
    // Answers to what was read may still come; the socket closes once they stop coming.
    m_peerEndedTimer = new QTimer(this);
    m_peerEndedTimer->setSingleShot(true);
    m_peerEndedTimer->setInterval(PeerEndedGraceMillis);
    connect(m_peerEndedTimer, &QTimer::timeout, this, &TlsServerSocket::onPeerEndedGraceOver);
    m_peerEndedTimer->start();
}

void TlsServerSocket::onPeerEndedGraceOver()
{
    if (state() != QAbstractSocket::ConnectedState || m_isHeldOpen) {
        return;
    }
    if (m_outSize > 0 || m_retryWriteLength > 0) {
        // Still sending: its reader's own time limits apply.
        m_peerEndedTimer->start();
        return;
    }
    disconnectFromHost();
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
    if (!wasHandshaking && !m_peerEndedWriting && error == QAbstractSocket::RemoteHostClosedError
        && m_outSize == 0) {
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
                m_bioState->resetErrno();
                SSL_shutdown(m_ssl);
                // A close_notify that does not fit any more is not worth an error line.
                ERR_clear_error();
            }
            // The peer reads to the end of what was sent; what it still sends is dropped.
            qtaux_network_impl::SocketLingerer::closeLingering(m_descriptor);
        } else {
            ::close(m_descriptor);
        }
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
    m_readWantsWritable = false;
    if (m_peerEndedTimer != nullptr) {
        m_peerEndedTimer->stop();
    }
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
