/*
 * Gives the tests both ends of a TLS connection on the local host. The listener accepts and
 * encrypts sockets, then gives them up to the pool; the receiver records the messages the pool
 * reports and answers handshakes and pings; the clients read at once, read when told to, or never
 * read. Most of it shares the test's thread, so the waits turn the event loop instead of blocking:
 * a blocking wait would also stop the listener from finishing the handshake. Set-up problems are
 * recorded as test failures and do not throw, so a helper object exists even when its connection
 * failed.
 */
#include "TcpConnectionTestSupport.h"

#include "ServerErrorEvent.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "core/Request.h"
#include "core/ResponseError.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "handshake_login_logout/HandshakeResponse.h"
#include "serialization/DataFrame.h"
#include "ssl/TlsServerContext.h"
#include "ssl/TlsServerSocket.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TestTlsCertificate.h"

#include <QDateTime>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A size of 0 or less leaves the system's default. The outcome of the call is not checked, and
// Linux doubles the value it is given, so the size is a rough bound and not an exact one.
void setSocketBufferSize(qintptr descriptor, int option, int size)
{
    if (size > 0) {
        ::setsockopt(int(descriptor), SOL_SOCKET, option, &size, sizeof size);
    }
}

// The server's own TLS socket, which notes the largest write it is given.
class TcpTestRecordingSocket : public TlsServerSocket
{
public:
    TcpTestRecordingSocket(QObject *parent, std::shared_ptr<std::atomic<qint64>> largestWrite)
        : TlsServerSocket(parent)
        , m_largestWrite(std::move(largestWrite))
    { }

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        qint64 largest = m_largestWrite->load();
        // Raises the maximum without a lock, as several workers may write at once. A failed
        // exchange loads the current value into largest, and the loop decides again: with 100
        // noted and a write of 300, another thread's 200 leads to a second try, while its 400 ends
        // the loop.
        while (size > largest && !m_largestWrite->compare_exchange_weak(largest, size)) { }
        return TlsServerSocket::writeData(data, size);
    }

private:
    // Shared with the listener, because a socket handed to the pool no longer belongs to the
    // server and may outlive it.
    std::shared_ptr<std::atomic<qint64>> m_largestWrite;
};

} // namespace

TcpConnectionSettings tcpTestSettings()
{
    TcpConnectionSettings settings;
    settings.pingTimeoutInMillis = 3600 * 1000;
    return settings;
}

QSslConfiguration tcpTestServerTlsConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(QByteArray(test_support::TestCertificatePem)));
    // The algorithm has to be named, as QSslKey does not work it out from the PEM text; it must
    // match the certificate's key.
    configuration.setPrivateKey(QSslKey(QByteArray(test_support::TestPrivateKeyPem), QSsl::Ec));
    return configuration;
}

// Accepts descriptors and encrypts them on the server's own sockets, as its listener does
// before it hands them on.
class TcpTestTlsServer : public QTcpServer
{
public:
    TcpTestTlsServer(TcpConnectionPool *pool, int sendBufferSize, qint64 handOverAfterBytes,
        std::shared_ptr<std::atomic<qint64>> largestWrite)
        : m_pool(pool)
        , m_sendBufferSize(sendBufferSize)
        , m_handOverAfterBytes(handOverAfterBytes)
        , m_largestWrite(std::move(largestWrite))
    {
        // Made once and used for each accepted socket. If it fails, the test is marked as failed
        // here, but the server still starts to listen.
        const QSslConfiguration configuration = tcpTestServerTlsConfiguration();
        m_context = TlsServerContext::create(configuration.localCertificate(), configuration.privateKey());
        EXPECT_FALSE(m_context->isNull()) << m_context->errorString().toStdString();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // The server is the parent until the hand-over, so a socket still in its handshake goes
        // with the server.
        auto *socket = new TcpTestRecordingSocket(this, m_largestWrite);
        if (!socket->adoptDescriptor(descriptor)) {
            ADD_FAILURE() << "an accepted socket could not be adopted";
            ::close(int(descriptor));
            delete socket;
            return;
        }
        // Set before encryption starts, so the handshake's own output already passes through the
        // small buffer.
        setSocketBufferSize(descriptor, SO_SNDBUF, m_sendBufferSize);
        // The order matters. Cutting the signals first removes the deleteLater below and keeps a
        // later readyRead from handing the socket over twice. Clearing the parent ends the
        // server's ownership, and Qt cannot move an object that has a parent to another thread.
        const auto handOver = [socket, pool = m_pool] {
            QObject::disconnect(socket, nullptr, nullptr, nullptr);
            socket->setParent(nullptr);
            pool->createConnection(socket);
        };
        if (m_handOverAfterBytes > 0) {
            // Decrypted and held by the socket before the pool has it, as the listener holds the
            // frame signature it peeked.
            QObject::connect(socket, &QIODevice::readyRead, this, [socket, handOver, this] {
                // Nothing reads here, so the decrypted bytes add up: with a threshold of 100, a
                // first 60 bytes keep the socket here and another 60 make 120 and hand it over. A
                // peer that sends less is never handed over.
                if (socket->bytesAvailable() >= m_handOverAfterBytes) {
                    handOver();
                }
            });
        } else {
            QObject::connect(socket, &TlsServerSocket::encrypted, this, handOver);
        }
        // Covers only a peer that leaves before the hand-over, which drops this connection.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (!socket->startServerEncryption(m_context)) {
            ADD_FAILURE() << "TLS could not start";
            delete socket;
        }
    }

private:
    TcpConnectionPool *m_pool;
    int m_sendBufferSize;
    qint64 m_handOverAfterBytes;
    std::shared_ptr<std::atomic<qint64>> m_largestWrite;
    std::shared_ptr<TlsServerContext> m_context;
};

// The counter is declared before the server in the class, so it exists when the server's
// constructor receives it. Port 0 lets the system choose a free port, which port() then reports.
TcpTestListener::TcpTestListener(TcpConnectionPool *pool, int sendBufferSize, qint64 handOverAfterBytes)
    : m_largestSocketWrite(std::make_shared<std::atomic<qint64>>(0))
    , m_server(
          std::make_unique<TcpTestTlsServer>(pool, sendBufferSize, handOverAfterBytes, m_largestSocketWrite))
{
    EXPECT_TRUE(m_server->listen(QHostAddress::LocalHost, 0));
}

// Sockets that were not handed over are the server's children and are deleted with it; the others
// stay with the pool.
TcpTestListener::~TcpTestListener() = default;

quint16 TcpTestListener::port() const
{
    return m_server->serverPort();
}

qint64 TcpTestListener::largestSocketWrite() const
{
    return m_largestSocketWrite->load();
}

// A payload under 2 bytes gives type 0. With the compression mark in the first two bytes, the real
// type is read from the next two; a marked payload of only 2 or 3 bytes keeps the mark as its type
// and does not count as compressed.
TcpTestPayloadType tcpTestPayloadType(const QByteArray &payload)
{
    TcpTestPayloadType result;
    if (payload.size() < 2) {
        return result;
    }
    result.type = qFromLittleEndian<qint16>(payload.constData());
    if (result.type == client_server_protocol::NetworkMessageType::NetworkMessageWithCompressedArgsDataMark
        && payload.size() >= 4) {
        result.isCompressed = true;
        result.type = qFromLittleEndian<qint16>(payload.constData() + 2);
    }
    return result;
}

QByteArray tcpTestFrameOf(const client_server_protocol::NetworkMessage &message, bool compressed)
{
    return DataFrame(message.toByteArray(compressed)).toByteArray();
}

QByteArray tcpTestFrameOfPayload(const QByteArray &payload)
{
    return DataFrame(payload).toByteArray();
}

// Returns once the connection is encrypted, or after 30 seconds with a failure recorded. Peer
// verification is off because the certificate is self-signed, and readyRead is connected first so
// that no early payload is missed.
TcpTestClient::TcpTestClient(quint16 port)
    : m_socket(std::make_unique<QSslSocket>())
{
    m_socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    QObject::connect(m_socket.get(), &QSslSocket::readyRead, m_socket.get(), [this] { collect(); });
    m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return m_socket->isEncrypted(); }, 30000))
        << "no TLS connection to the test listener";
}

bool TcpTestClient::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void TcpTestClient::send(const client_server_protocol::NetworkMessage &message, bool compressed)
{
    sendBytes(tcpTestFrameOf(message, compressed));
}

void TcpTestClient::sendBytes(const QByteArray &bytes)
{
    // The flush hands the system what it accepts now; the rest leaves only while the event loop
    // runs.
    m_socket->write(bytes);
    m_socket->flush();
}

bool TcpTestClient::waitForPayloads(int count, int idleTimeoutMs)
{
    // Bytes of an unfinished frame count as progress too, so a large frame that arrives in many
    // reads is not taken for silence.
    return test_support::runEventLoopWhileProgressing([this, count] { return m_payloads.size() >= count; },
        [this] { return qint64(m_payloads.size()) + m_buffer.size(); }, idleTimeoutMs);
}

bool TcpTestClient::waitDisconnected(int timeoutMs)
{
    return test_support::runEventLoopUntil(
        [this] { return m_socket->state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

bool TcpTestClient::waitAllTaken(int timeoutMs)
{
    // Bytes can wait in three places: unencrypted in the socket, encrypted in the socket, and in
    // the system until acknowledged (SIOCOUTQ). All three must be empty. An acknowledgement comes
    // from the peer's system and does not show that the server has read the bytes.
    return test_support::runEventLoopUntil(
        [this] {
            m_socket->flush();
            int unacknowledged = -1;
            return m_socket->bytesToWrite() == 0 && m_socket->encryptedBytesToWrite() == 0
                && ::ioctl(int(m_socket->socketDescriptor()), SIOCOUTQ, &unacknowledged) == 0
                && unacknowledged == 0;
        },
        timeoutMs);
}

// Works on the descriptor, behind Qt's back: whatever the QSslSocket still holds can no longer be
// sent, so wait with waitAllTaken() first if it matters. No TLS closing alert is sent.
void TcpTestClient::closeWriting()
{
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
}

void TcpTestClient::reset()
{
    // Lingering switched on with a time of zero makes the close send a reset. It has to be set
    // before abort(), which closes the descriptor.
    const linger immediately {1, 0};
    ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
    m_socket->abort();
}

void TcpTestClient::collect()
{
    m_buffer += m_socket->readAll();
    // One read may carry several frames or a part of one; the part stays in m_buffer for the next
    // call.
    for (;;) {
        const DataFrame frame = DataFrame::readFrom(&m_buffer, 64 * 1024 * 1024);
        if (frame.isNull()) {
            return;
        }
        m_payloads.append(frame.data());
    }
}

TcpTestHeldReader::TcpTestHeldReader(quint16 port, const QString &localAddress)
    : m_socket(std::make_unique<QSslSocket>())
{
    m_socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // Bound before connecting, so that the server sees the given address as the peer's.
    EXPECT_TRUE(m_socket->bind(QHostAddress(localAddress), 0)) << localAddress.toStdString();
    m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return m_socket->isEncrypted(); }, 30000))
        << "no TLS connection to the test listener from " << localAddress.toStdString();
    // Set only after the handshake. With a limit this small Qt stops draining the system's buffer,
    // which then fills and holds the server back; 0 would mean no limit.
    m_socket->setReadBufferSize(1);
}

void TcpTestHeldReader::send(const client_server_protocol::NetworkMessage &message)
{
    sendBytes(tcpTestFrameOf(message));
}

void TcpTestHeldReader::sendBytes(const QByteArray &bytes)
{
    m_socket->write(bytes);
    m_socket->flush();
}

void TcpTestHeldReader::startReading()
{
    m_socket->setReadBufferSize(0);
    QObject::connect(m_socket.get(), &QSslSocket::readyRead, m_socket.get(), [this] { collect(); });
    // Bytes that arrived earlier may have had their readyRead already, with nobody connected, so
    // they are fetched here without waiting for another one.
    collect();
}

bool TcpTestHeldReader::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void TcpTestHeldReader::collect()
{
    const QByteArray bytes = m_socket->readAll();
    m_bytesReceived += bytes.size();
    m_buffer += bytes;
    tcpTestTakeAnswers(&m_buffer, &m_answerIds, &m_types);
}

void tcpTestTakeAnswers(
    QByteArray *buffer, QList<int> *answerIds, QList<client_server_protocol::NetworkMessageType> *types)
{
    using client_server_protocol::NetworkMessage;
    for (;;) {
        const DataFrame frame = DataFrame::readFrom(buffer, 64 * 1024 * 1024);
        if (frame.isNull()) {
            return;
        }
        std::unique_ptr<NetworkMessage> message(
            NetworkMessage::createFromByteArray(frame.data(), NetworkMessage::Sender::AnyPeer));
        if (message == nullptr) {
            ADD_FAILURE() << "an undecodable frame of " << frame.data().size() << " bytes";
            // The bad frame is already off the buffer, so the frames behind it are still read.
            continue;
        }
        if (types != nullptr) {
            types->append(message->type());
        }
        if (const auto *answer
            = dynamic_cast<const client_server_protocol::ServerErrorEvent *>(message.get())) {
            // "42:done" gives 42. A text that does not start with a number before the colon gives
            // 0, which is still appended and counts as an answer.
            answerIds->append(answer->explanation().section(QLatin1Char(':'), 0, 0).toInt());
        }
    }
}

// expectedCounts needs an entry for each reader, in the same order. All readers start before the
// wait, and the bytes are summed over them, so a reader that gets nothing for a while does not end
// the wait while another still receives.
bool tcpTestReadAllAnswers(
    const std::vector<std::unique_ptr<TcpTestHeldReader>> &readers, const QList<int> &expectedCounts)
{
    for (const auto &reader : readers) {
        reader->startReading();
    }
    return test_support::runEventLoopWhileProgressing(
        [&] {
            for (size_t i = 0; i < readers.size(); ++i) {
                if (readers[i]->answerIds().size() < expectedCounts.at(qsizetype(i))) {
                    return false;
                }
            }
            return true;
        },
        [&] {
            qint64 bytes = 0;
            for (const auto &reader : readers) {
                bytes += reader->bytesReceived();
            }
            return bytes;
        });
}

TcpTestStalledClient::TcpTestStalledClient(quint16 port)
{
    std::shared_future<void> released = m_release.get_future().share();
    // Started in the body and not in the initialiser list: m_thread is declared before m_state and
    // m_release, which the thread depends on. The socket is created, used and destroyed on this
    // thread alone.
    m_thread = std::thread([this, port, released] {
        QSslSocket socket;
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        const bool encrypted = socket.waitForEncrypted(30000);
        // Without an event loop the end of the handshake leaves only when pushed.
        while (encrypted && socket.encryptedBytesToWrite() > 0 && socket.waitForBytesWritten(1000)) { }
        if (encrypted) {
            // A small receive buffer fills soon, so less output is needed before the server feels
            // the stall.
            setSocketBufferSize(socket.socketDescriptor(), SO_RCVBUF, 4096);
        }
        // 0 means still connecting, 1 connected, 2 failed. Written last, so a test that sees 1
        // finds the handshake pushed out and the buffer already shrunk.
        m_state = encrypted ? 1 : 2;
        // No event loop and no read from here on.
        released.wait();
        socket.abort();
    });
}

TcpTestStalledClient::~TcpTestStalledClient()
{
    // Must come before the join, since the thread waits for it. If the handshake is still running,
    // the join lasts until that ends or times out.
    m_release.set_value();
    m_thread.join();
}

bool TcpTestStalledClient::waitConnected(int timeoutMs)
{
    // A failed handshake ends the wait at once with false and does not use up the time-out.
    return test_support::runEventLoopUntil([this] { return m_state != 0; }, timeoutMs) && m_state == 1;
}

TcpTestReceiver::TcpTestReceiver(TcpConnectionPool *pool)
{
    connect(pool, &TcpConnectionPool::networkMessage, this, &TcpTestReceiver::onNetworkMessage);
}

QList<qint32> TcpTestReceiver::requestIdsOf(TcpConnection *connection) const
{
    QList<qint32> result;
    for (const TcpTestReceivedMessage &message : m_messages) {
        // Only compares pointers, so the connection may already be deleted. Messages that are not
        // requests appear with id 0.
        if (message.connection == connection) {
            result.append(message.requestId);
        }
    }
    return result;
}

bool TcpTestReceiver::waitForCount(int count, int idleTimeoutMs) const
{
    return test_support::runEventLoopWhileProgressing([this, count] { return m_messages.size() >= count; },
        [this] { return qint64(m_messages.size()); }, idleTimeoutMs);
}

void TcpTestReceiver::onNetworkMessage(
    const client_server_protocol::NetworkMessage &message, TcpConnection *connection)
{
    using namespace client_server_protocol;
    TcpTestReceivedMessage received;
    received.type = message.type();
    received.requestId = message.isRequest() ? static_cast<const Request &>(message).requestId() : 0;
    received.connection = connection;
    received.thread = QThread::currentThread();
    // Recorded before the hook runs, so an event loop turned inside the hook already sees this
    // message in messages() and waitForCount().
    m_messages.append(received);
    if (onMessage) {
        // The hook may run an event loop in which the connection is deleted; the guard then turns
        // null, whereas the raw pointer would dangle in the answers below.
        const QPointer<TcpConnection> guard(connection);
        onMessage(message, connection);
        if (guard.isNull()) {
            // Gone while the check ran an event loop.
            return;
        }
    }
    if (message.type() == NetworkMessageType::HandshakeRequest) {
        const auto &handshake = static_cast<const HandshakeRequest &>(message);
        // Stored before the response is sent, so the connection knows the client's version by
        // then.
        connection->setClientProtocolVersion(handshake.clientProtocolVersion());
        QList<qint16> types;
        for (const NetworkMessageType type : NetworkMessageType::allValues()) {
            types.append(type.value());
        }
        connection->sendToClientWithDeletion(new HandshakeResponse(
            handshake.requestId(), ResponseError(), 21, 21, HostPort(), QByteArray(16, 'i'), types));
    } else if (message.type() == NetworkMessageType::TcpPingRequest) {
        const auto &ping = static_cast<const TcpPingRequest &>(message);
        connection->sendToClientWithDeletion(new TcpPingResponse(
            ping.requestId(), ping.clientTimestampUtcInMillis(), QDateTime::currentMSecsSinceEpoch()));
    }
}
