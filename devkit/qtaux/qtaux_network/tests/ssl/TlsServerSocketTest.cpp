#include "ssl/TlsServerSocket.h"
#include "ssl/SocketEncryption.h"
#include "ssl/TlsServerContext.h"
#include "test_support/EventLoopWaiter.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <memory>
#include <vector>

namespace {

using test_support::runEventLoopUntil;

QString tlsFixture(const QString &name)
{
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/fixtures/") + name;
}

std::shared_ptr<TlsServerContext> fixtureContext()
{
    QFile keyFile(tlsFixture("server_key.pem"));
    if (!keyFile.open(QIODevice::ReadOnly)) {
        return {};
    }
    return TlsServerContext::create(QSslCertificate::fromPath(tlsFixture("server_certificate.pem")).value(0),
        QSslKey(&keyFile, QSsl::Rsa));
}

// Accepted connections become TlsServerSockets, kept in order.
class AcceptingServer : public QTcpServer
{
public:
    std::vector<QPointer<TlsServerSocket>> sockets;

    // Listens on loopback, connects the client and returns the server's socket of it; null
    // when none came.
    TlsServerSocket *acceptClient(QTcpSocket *client)
    {
        if (!listen(QHostAddress::LocalHost, 0))
            return nullptr;
        client->connectToHost(QHostAddress::LocalHost, serverPort());
        if (!runEventLoopUntil([this] { return !sockets.empty(); }))
            return nullptr;
        return sockets.front();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new TlsServerSocket(this);
        if (!socket->adoptDescriptor(descriptor)) {
            ADD_FAILURE() << "descriptor not adopted";
        }
        sockets.push_back(socket);
    }
};

QSslConfiguration clientConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    return configuration;
}

// Starts TLS on the server side once the client's first bytes are there.
void startTlsOnClientHello(TlsServerSocket *socket, const std::shared_ptr<TlsServerContext> &context)
{
    ASSERT_TRUE(runEventLoopUntil([&] { return socket->bytesAvailable() >= 8; }));
    const QByteArray head = socket->peek(8);
    ASSERT_EQ(head.size(), 8);
    ASSERT_EQ(quint8(head.at(0)), 0x16);
    ASSERT_TRUE(socket->startServerEncryption(context));
}

// A QSslSocket client of an AcceptingServer whose socket has begun TLS with the fixture
// certificate; start() records a failure when a step fails.
struct TlsConnectionPair
{
    void start()
    {
        ASSERT_TRUE(context && !context->isNull()) << (context ? context->errorString().toStdString() : "");
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        client.setSslConfiguration(clientConfiguration());
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
        ASSERT_TRUE(runEventLoopUntil([&] { return !server.sockets.empty(); }));
        socket = server.sockets.front();
        startTlsOnClientHello(socket, context);
    }

    std::shared_ptr<TlsServerContext> context = fixtureContext();
    AcceptingServer server;
    QSslSocket client;
    TlsServerSocket *socket = nullptr;
};

} // namespace

TEST(TlsServerSocketTest, PlainStreamPeeksReadsWritesAndClosesGracefully)
{
    AcceptingServer server;
    QTcpSocket client;
    TlsServerSocket *socket = server.acceptClient(&client);
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(socket->peerAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(socket->peerPort(), client.localPort());
    EXPECT_FALSE(SocketEncryption::isEncrypted(socket));

    client.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(runEventLoopUntil([&] { return socket->canReadLine(); }));
    EXPECT_EQ(socket->peek(3), QByteArray("GET"));
    EXPECT_EQ(socket->peek(3), QByteArray("GET"));
    EXPECT_EQ(socket->readLine(), QByteArray("GET / HTTP/1.1\r\n"));
    ASSERT_TRUE(runEventLoopUntil([&] { return socket->bytesAvailable() == 11; }));
    EXPECT_EQ(socket->readAll(), QByteArray("Host: x\r\n\r\n"));

    // A large answer, then a graceful close: the client gets every byte before the end.
    const QByteArray answer(3 * 1024 * 1024 + 7, 'a');
    qint64 written = 0;
    QObject::connect(socket, &QIODevice::bytesWritten, [&written](qint64 count) { written += count; });
    EXPECT_EQ(socket->write(answer), answer.size());
    EXPECT_EQ(socket->bytesToWrite(), answer.size());
    socket->disconnectFromHost();
    QByteArray received;
    ASSERT_TRUE(runEventLoopUntil([&] {
        received += client.readAll();
        return client.state() == QAbstractSocket::UnconnectedState;
    }));
    received += client.readAll();
    EXPECT_EQ(received.size(), answer.size());
    EXPECT_EQ(received, answer);
    EXPECT_EQ(written, answer.size());
    EXPECT_EQ(socket->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(socket->bytesToWrite(), 0);
}

TEST(TlsServerSocketTest, ReadsNoMoreThanTheReadBufferAllowsUntilItIsRead)
{
    AcceptingServer server;
    QTcpSocket client;
    TlsServerSocket *socket = server.acceptClient(&client);
    ASSERT_NE(socket, nullptr);
    socket->setReadBufferSize(1000);
    const QByteArray sent(200000, 'x');
    client.write(sent);
    ASSERT_TRUE(runEventLoopUntil([&] { return socket->bytesAvailable() >= 1000; }));
    // Another turn of the loop reads nothing more: at most one chunk beyond the limit.
    QEventLoop().processEvents();
    EXPECT_LE(socket->bytesAvailable(), 1000 + 16384);
    QByteArray received;
    ASSERT_TRUE(runEventLoopUntil([&] {
        received += socket->read(500);
        EXPECT_LE(socket->bytesAvailable(), 1000 + 16384);
        return received.size() == sent.size();
    }));
    EXPECT_EQ(received, sent);
}

TEST(TlsServerSocketTest, TlsEchoBothWaysAndAbort)
{
    TlsConnectionPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.start());
    const auto &context = pair.context;
    QSslSocket &client = pair.client;
    TlsServerSocket *socket = pair.socket;
    // The handshake completes in the event loop, after this.
    int encrypted = 0;
    QObject::connect(socket, &TlsServerSocket::encrypted, [&encrypted] { ++encrypted; });
    ASSERT_TRUE(runEventLoopUntil([&] { return client.isEncrypted() && encrypted == 1; }));
    EXPECT_TRUE(SocketEncryption::isEncrypted(socket));
    EXPECT_FALSE(socket->isSessionReused());
    EXPECT_EQ(client.peerCertificate(), context->certificate());

    // Echo 1 MiB and a few small writes in both directions.
    QObject::connect(socket, &QIODevice::readyRead, socket, [socket] { socket->write(socket->readAll()); });
    QByteArray sent;
    for (int i = 0; i < 64; ++i) {
        sent += QByteArray(16384 + i, char('a' + i % 26));
    }
    sent += "tail";
    client.write(sent);
    QByteArray echoed;
    ASSERT_TRUE(runEventLoopUntil([&] {
        echoed += client.readAll();
        return echoed.size() >= sent.size();
    }));
    EXPECT_EQ(echoed, sent);
    EXPECT_EQ(socket->bytesToWrite(), 0);
    // Nothing is kept while nothing is pending but the allowance for a record.
    EXPECT_LE(socket->heldInputBytes(), 16384 + 2048);

    // abort: nothing queued goes out, the client sees the end.
    int disconnected = 0;
    QObject::connect(socket, &QAbstractSocket::disconnected, [&disconnected] { ++disconnected; });
    socket->write(QByteArray(1000, 'z'));
    socket->abort();
    EXPECT_EQ(socket->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(disconnected, 1);
    EXPECT_EQ(socket->bytesToWrite(), 0);
    ASSERT_TRUE(runEventLoopUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(client.readAll(), QByteArray());
}

// A stream read under a read limit by a reader that takes less than it is given: each turn's
// records go into one buffer (the pending rest moved to its front), the bytes come in order,
// what is held stays within the limit, and nothing is held once all is read.
TEST(TlsServerSocketTest, AStreamReadInPartsKeepsItsOrderAndItsBoundAndEndsHoldingNothing)
{
    TlsConnectionPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.start());
    QSslSocket &client = pair.client;
    TlsServerSocket *socket = pair.socket;
    ASSERT_TRUE(runEventLoopUntil([&] { return client.isEncrypted() && socket->isEncrypted(); }));
    socket->setReadBufferSize(100000);

    QByteArray sent(3 * 1024 * 1024 + 11, Qt::Uninitialized);
    for (qsizetype i = 0; i < sent.size(); ++i) {
        sent[i] = char(i % 251);
    }
    client.write(sent);
    QByteArray received;
    qint64 mostHeld = 0;
    const auto takeSome = [&] {
        mostHeld = qMax(mostHeld, socket->heldInputBytes());
        received += socket->read(30000);
    };
    QObject::connect(socket, &QIODevice::readyRead, socket, takeSome);
    ASSERT_TRUE(runEventLoopUntil([&] {
        // What is left after the last record's readyRead is taken here.
        if (socket->bytesAvailable() > 0) {
            takeSome();
        }
        return received.size() >= sent.size();
    }));
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
    // The limit, a record beyond it, and at most as much again while a small record is added
    // to what is pending; and the allowance of a record that OpenSSL holds.
    EXPECT_LE(mostHeld, 2 * (100000 + 16384) + 16384 + 2048);
    EXPECT_EQ(socket->bytesAvailable(), 0);
    EXPECT_EQ(socket->heldInputBytes(), 0);
}

// A turn that finds much more waiting than the read limit lets it take sizes its buffer by the
// limit, not by what waits: what the connection holds is charged by its capacity.
TEST(TlsServerSocketTest, ATurnThatFindsMuchWaitingReservesNoMoreThanTheReadLimitAllows)
{
    TlsConnectionPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.start());
    QSslSocket &client = pair.client;
    TlsServerSocket *socket = pair.socket;
    ASSERT_TRUE(runEventLoopUntil([&] { return client.isEncrypted() && socket->isEncrypted(); }));
    constexpr qint64 limit = 20000;
    socket->setReadBufferSize(limit);

    // The client's bytes reach the server's system while this thread's event loop stands, so
    // that the server finds them all waiting at its next turn.
    client.write(QByteArray(1024 * 1024, 'x'));
    const auto waitingForServer = [socket] {
        int queued = 0;
        return ::ioctl(int(socket->descriptor()), FIONREAD, &queued) == 0 ? queued : 0;
    };
    constexpr int enough = 4 * 16384;
    // The client's own blocking wait hands its bytes to the system without turning the loop.
    while (waitingForServer() < enough && client.bytesToWrite() > 0 && client.waitForBytesWritten(60000)) { }
    ASSERT_GE(waitingForServer(), enough);

    ASSERT_TRUE(runEventLoopUntil([socket] { return socket->bytesAvailable() >= limit; }));
    // The limit, the record that passes it, and the allowance of a record OpenSSL holds.
    EXPECT_LE(socket->heldInputBytes(), limit + 16384 + 2048);
    EXPECT_LT(socket->bytesAvailable(), limit + 16384);
}

// A request is peeked without being moved anywhere, the answer is handed to the system at
// once on flush, and a last answer written just before the socket is destroyed still arrives
// before the end of the stream.
TEST(TlsServerSocketTest, PeeksInPlaceFlushesAtOnceAndDeliversTheLastAnswerOnDestruction)
{
    TlsConnectionPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.start());
    QSslSocket &client = pair.client;
    TlsServerSocket *socket = pair.socket;
    ASSERT_TRUE(runEventLoopUntil([&] { return client.isEncrypted() && socket->isEncrypted(); }));

    client.write("request");
    ASSERT_TRUE(runEventLoopUntil([&] { return socket->bytesAvailable() == 7; }));
    char head[4] = {};
    EXPECT_EQ(SocketEncryption::peek(socket, head, 3), 3);
    EXPECT_EQ(QByteArray(head, 3), QByteArray("req"));
    EXPECT_EQ(SocketEncryption::peek(socket, 16), QByteArray("request"));
    EXPECT_EQ(socket->bytesAvailable(), 7);
    EXPECT_EQ(socket->readAll(), QByteArray("request"));
    // Nothing stays allocated for what was peeked and read.
    EXPECT_EQ(socket->heldInputBytes(), 0);

    socket->write("first");
    EXPECT_TRUE(SocketEncryption::flush(socket));
    EXPECT_EQ(socket->bytesToWrite(), 0);
    EXPECT_FALSE(SocketEncryption::flush(socket));
    ASSERT_TRUE(runEventLoopUntil([&] { return client.bytesAvailable() == 5; }));
    EXPECT_EQ(client.readAll(), QByteArray("first"));

    socket->write("last");
    delete socket;
    QByteArray received;
    ASSERT_TRUE(runEventLoopUntil([&] {
        received += client.readAll();
        return client.state() == QAbstractSocket::UnconnectedState;
    }));
    received += client.readAll();
    EXPECT_EQ(received, QByteArray("last"));
}

TEST(TlsServerSocketTest, ASecondConnectionResumesWithTheTicketOfTheFirst)
{
    const auto context = fixtureContext();
    ASSERT_TRUE(context && !context->isNull());
    AcceptingServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));

    QByteArray ticket;
    for (int round = 0; round < 2; ++round) {
        QSslSocket client;
        QSslConfiguration configuration = clientConfiguration();
        if (round == 1) {
            configuration.setSessionTicket(ticket);
        }
        client.setSslConfiguration(configuration);
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
        ASSERT_TRUE(runEventLoopUntil([&] { return server.sockets.size() == size_t(round + 1); }));
        TlsServerSocket *socket = server.sockets.back();
        startTlsOnClientHello(socket, context);
        ASSERT_TRUE(runEventLoopUntil([&] { return client.isEncrypted() && socket->isEncrypted(); }));
        // The ticket comes after the handshake: an answer brings it along.
        client.write("ping");
        ASSERT_TRUE(runEventLoopUntil([&] { return socket->bytesAvailable() == 4; }));
        socket->write(socket->readAll());
        ASSERT_TRUE(runEventLoopUntil([&] { return client.bytesAvailable() == 4; }));
        EXPECT_EQ(socket->isSessionReused(), round == 1);
        EXPECT_EQ(
            client.sessionProtocol() == QSsl::TlsV1_3 || client.sessionProtocol() == QSsl::TlsV1_2, true);
        ticket = client.sslConfiguration().sessionTicket();
        if (round == 0) {
            ASSERT_FALSE(ticket.isEmpty());
        }
        client.disconnectFromHost();
    }
}

TEST(TlsServerSocketTest, AFailedHandshakeEndsTheConnection)
{
    const auto context = fixtureContext();
    ASSERT_TRUE(context && !context->isNull());
    AcceptingServer server;
    QTcpSocket client;
    TlsServerSocket *socket = server.acceptClient(&client);
    ASSERT_NE(socket, nullptr);
    QList<QAbstractSocket::SocketError> errors;
    QObject::connect(socket, &QAbstractSocket::errorOccurred,
        [&errors](QAbstractSocket::SocketError error) { errors.append(error); });
    int disconnected = 0;
    QObject::connect(socket, &QAbstractSocket::disconnected, [&disconnected] { ++disconnected; });
    // A handshake record that is no ClientHello.
    client.write(QByteArray::fromHex("1603010010") + QByteArray(16, '\x02'));
    ASSERT_TRUE(runEventLoopUntil([&] { return socket->bytesAvailable() >= 8; }));
    ASSERT_TRUE(socket->startServerEncryption(context));
    ASSERT_TRUE(runEventLoopUntil([&] { return disconnected == 1; }));
    EXPECT_EQ(errors, QList<QAbstractSocket::SocketError>({QAbstractSocket::SslHandshakeFailedError}));
    EXPECT_FALSE(socket->isEncrypted());
    ASSERT_TRUE(runEventLoopUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
}

// A handshake decided by the bytes that are there already (here a record that is no ClientHello)
// is reported from the event loop, never from inside startServerEncryption: a caller connects
// to the socket's signals once the call has returned, as it would after a successful start.
TEST(TlsServerSocketTest, AHandshakeDecidedByBytesAlreadyThereIsReportedAfterTheStart)
{
    const auto context = fixtureContext();
    ASSERT_TRUE(context && !context->isNull());
    AcceptingServer server;
    QTcpSocket client;
    TlsServerSocket *socket = server.acceptClient(&client);
    ASSERT_NE(socket, nullptr);
    const QByteArray record = QByteArray::fromHex("1603010010") + QByteArray(16, '\x02');
    client.write(record);
    ASSERT_TRUE(runEventLoopUntil([&] { return socket->bytesAvailable() == record.size(); }));

    ASSERT_TRUE(socket->startServerEncryption(context));
    EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
    QList<QAbstractSocket::SocketError> errors;
    QObject::connect(socket, &QAbstractSocket::errorOccurred,
        [&errors](QAbstractSocket::SocketError error) { errors.append(error); });
    int disconnected = 0;
    QObject::connect(socket, &QAbstractSocket::disconnected, [&disconnected] { ++disconnected; });
    ASSERT_TRUE(runEventLoopUntil([&] { return disconnected == 1; }));
    EXPECT_EQ(errors, QList<QAbstractSocket::SocketError>({QAbstractSocket::SslHandshakeFailedError}));
}

TEST(TlsServerContextTest, RefusesAMissingOrMismatchedKey)
{
    QFile otherKeyFile(tlsFixture("other_key.pem"));
    ASSERT_TRUE(otherKeyFile.open(QIODevice::ReadOnly));
    const QSslKey otherKey(&otherKeyFile, QSsl::Rsa);
    const QSslCertificate certificate
        = QSslCertificate::fromPath(tlsFixture("server_certificate.pem")).value(0);
    ASSERT_FALSE(certificate.isNull());
    EXPECT_TRUE(TlsServerContext::create(certificate, QSslKey())->isNull());
    const auto mismatched = TlsServerContext::create(certificate, otherKey);
    EXPECT_TRUE(mismatched->isNull());
    EXPECT_FALSE(mismatched->errorString().isEmpty());
    EXPECT_EQ(mismatched->newSsl(), nullptr);
}
