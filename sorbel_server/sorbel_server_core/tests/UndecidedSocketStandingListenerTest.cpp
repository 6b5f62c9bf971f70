#include "ServerCoreTestSupport.h"
#include "listener/HandshakeThreadLoad.h"
#include "listener/TcpListener.h"
#include "listener/UndecidedSocketCounter.h"
#include "test_support/EventLoopWaiter.h"

#include <QHashFunctions>
#include <QProcess>
#include <QScopeGuard>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/socket.h>

namespace {

using ListenerStandingProgress = UndecidedSocketCounter::Progress;

// What moves while the listener works: any change of it is progress.
qint64 listenerStandingProgress(const TcpListener &listener)
{
    return qint64(qHashMulti(0, listener.acceptedConnections(), listener.connectionsHandedToDetection(),
        listener.undecidedSocketCount(), listener.undecidedSocketCountAt(ListenerStandingProgress::Handshake),
        listener.handshakesWaiting(), listener.classifiedSocketCount()));
}

// Runs the event loop until the condition holds, as long as the listener or the clients move
// (the clients' states are given by clientStates).
bool listenerStandingWait(
    const TcpListener &listener, const std::function<bool()> &condition,
    const std::function<qint64()> &clientStates = [] { return qint64(0); })
{
    return test_support::runEventLoopWhileProgressing(
        condition, [&] { return qint64(qHashMulti(0, listenerStandingProgress(listener), clientStates())); });
}

// Runs the event loop until the condition holds, as long as the figure reaches new heights: for
// a figure that the test's own load moves both ways (sockets the test itself opens and closes
// again), only what brings it closer to the condition is progress.
bool listenerStandingWaitRising(const std::function<bool()> &condition, const std::function<qint64()> &figure)
{
    qint64 highest = figure();
    return test_support::runEventLoopWhileProgressing(condition, [&] {
        highest = qMax(highest, figure());
        return highest;
    });
}

// The first TLS record of a fresh handshake, as a TLS client of this process sends it; empty
// when none came.
QByteArray listenerStandingClientHello()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return {};
    QSslSocket client;
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
    QTcpSocket *accepted = nullptr;
    QByteArray record;
    const auto isWhole = [&record] {
        return record.size() >= 5
            && record.size() >= 5 + (qsizetype(quint8(record[3])) << 8 | quint8(record[4]));
    };
    const bool hasCome = test_support::runEventLoopWhileProgressing(
        [&] {
            if (accepted == nullptr && server.hasPendingConnections())
                accepted = server.nextPendingConnection();
            if (accepted != nullptr)
                record += accepted->readAll();
            return isWhole();
        },
        [&] { return qint64(record.size()) + (accepted != nullptr ? 1 : 0) + qint64(client.state()); });
    return hasCome ? record : QByteArray();
}

// A plain client from the address that sends the bytes once connected.
std::unique_ptr<QTcpSocket> listenerStandingRawClient(
    const QString &fromAddress, quint16 port, const QByteArray &bytes)
{
    auto socket = std::make_unique<QTcpSocket>();
    EXPECT_TRUE(socket->bind(QHostAddress(fromAddress)));
    QTcpSocket *raw = socket.get();
    QObject::connect(raw, &QTcpSocket::connected, raw, [raw, bytes] { raw->write(bytes); });
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket;
}

// TLS clients from the address, made and started at once.
std::vector<std::unique_ptr<QSslSocket>> listenerStandingLogins(
    const QString &fromAddress, quint16 port, int count)
{
    std::vector<std::unique_ptr<QSslSocket>> clients;
    for (int i = 0; i < count; ++i) {
        auto client = std::make_unique<QSslSocket>();
        client->setPeerVerifyMode(QSslSocket::VerifyNone);
        EXPECT_TRUE(client->bind(QHostAddress(fromAddress)));
        clients.push_back(std::move(client));
    }
    for (const auto &client : clients)
        client->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    return clients;
}

// Waits until each client's handshake is done or has failed; how many are done.
int listenerStandingWaitForLogins(
    const TcpListener &listener, const std::vector<std::unique_ptr<QSslSocket>> &clients)
{
    const auto states = [&clients] {
        qint64 sum = 0;
        for (const auto &client : clients)
            sum = qint64(qHashMulti(size_t(sum), int(client->state()), client->isEncrypted()));
        return sum;
    };
    const bool isOver = listenerStandingWait(
        listener,
        [&clients] {
            return std::all_of(clients.cbegin(), clients.cend(), [](const auto &client) {
                return client->isEncrypted() || client->state() == QAbstractSocket::UnconnectedState;
            });
        },
        states);
    EXPECT_TRUE(isOver) << "the handshakes stopped making progress";
    int done = 0;
    for (const auto &client : clients) {
        if (client->isEncrypted())
            ++done;
        else
            ADD_FAILURE() << "a login failed: " << client->errorString().toStdString();
    }
    return done;
}

// Holds the listener's accept thread before its turns while closed, so that what a client
// sends, its end included, is all there when its connection is accepted and first read.
class ListenerStandingAcceptGate
{
public:
    void pass()
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_changed.wait(locker, [this] { return m_isOpen; });
    }
    void setOpen(bool isOpen)
    {
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            m_isOpen = isOpen;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_isOpen = true;
};

// A client from the address that connects, sends the bytes and ends its writing (it still
// reads) while the accept gate is closed: the gate is closed for those calls alone, which do
// not wait for the listener (the system completes the connection before it is accepted).
std::unique_ptr<QTcpSocket> listenerStandingEndingClient(const QString &fromAddress, quint16 port,
    const QByteArray &bytes, const std::shared_ptr<ListenerStandingAcceptGate> &gate)
{
    gate->setOpen(false);
    const auto openGate = qScopeGuard([gate] { gate->setOpen(true); });
    const int descriptor = server_core_test::connectFromAddress(QHostAddress(fromAddress), port);
    EXPECT_GE(descriptor, 0) << "cannot connect from " << fromAddress.toStdString();
    EXPECT_EQ(::send(descriptor, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
    EXPECT_EQ(::shutdown(descriptor, SHUT_WR), 0);
    auto socket = std::make_unique<QTcpSocket>();
    EXPECT_TRUE(socket->setSocketDescriptor(descriptor));
    return socket;
}

} // namespace

// Peers that reopen a socket every 200 ms, each sending one byte that may begin a TLS record,
// keep the pool of sockets in detection full of sockets that have shown part of their first
// record; honest TLS logins of another peer all get a place, one after the other (a login
// whose place gave way fails its handshake). The clock of the grace stands still, so every
// socket stays within it. The peers pause while a login is under way: a login's
// socket that is silent or partly shown gives way to them, as designed, and a loaded machine
// may keep it so for long.
TEST(UndecidedSocketStandingListenerTest, HonestLoginsGetAPlaceBesidePeersReopeningPartlyShownSockets)
{
    // Two places per peer at most.
    constexpr int Pool = 16;
    constexpr int ReopeningPeers = 24;
    constexpr int ReopenMillis = 200;
    constexpr int Logins = 10;
    TcpListenerSettings settings;
    settings.maxUndecidedSockets = Pool;
    settings.detectionClock = [] { return qint64(0); };
    settings.detectionTimeoutMillis = 600000;
    const std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
    ASSERT_TRUE(listener->isListening());
    const quint16 port = listener->serverPort();

    // Each peer's socket is closed and opened again every 200 ms, the peers in turn.
    std::vector<std::unique_ptr<QTcpSocket>> reopening(ReopeningPeers);
    QTimer reopenTimer;
    int nextPeer = 0;
    reopenTimer.setInterval(ReopenMillis / ReopeningPeers);
    QObject::connect(&reopenTimer, &QTimer::timeout, [&] {
        auto socket = std::make_unique<QTcpSocket>();
        EXPECT_TRUE(socket->bind(QHostAddress(QStringLiteral("127.0.3.%1").arg(nextPeer + 1))));
        QTcpSocket *raw = socket.get();
        QObject::connect(raw, &QTcpSocket::connected, raw, [raw] { raw->write("\x16", 1); });
        socket->connectToHost(QHostAddress::LocalHost, port);
        if (reopening[size_t(nextPeer)])
            reopening[size_t(nextPeer)]->abort();
        reopening[size_t(nextPeer)] = std::move(socket);
        nextPeer = (nextPeer + 1) % ReopeningPeers;
    });
    reopenTimer.start();

    int encrypted = 0;
    for (int login = 0; login < Logins; ++login) {
        SCOPED_TRACE(login);
        // The pool is full, every socket in it partly shown. The peers' own reopening is no
        // progress of the pool: only its partly shown sockets coming closer to filling it are.
        const auto partlyShown
            = [&] { return listener->undecidedSocketCountAt(ListenerStandingProgress::PartlyShown); };
        ASSERT_TRUE(listenerStandingWaitRising([&] { return partlyShown() == Pool; }, partlyShown))
            << listener->undecidedSocketCount() << " in detection, " << partlyShown() << " partly shown";
        reopenTimer.stop();
        const std::vector<std::unique_ptr<QSslSocket>> client
            = listenerStandingLogins(QStringLiteral("127.0.4.1"), port, 1);
        encrypted += listenerStandingWaitForLogins(*listener, client);
        client[0]->write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        // Nobody receives HTTP here: the server closes it (while the peers pause, so that the
        // wait's progress is the listener's and the client's alone).
        EXPECT_TRUE(listenerStandingWait(
            *listener, [&] { return client[0]->state() == QAbstractSocket::UnconnectedState; },
            [&] { return qint64(client[0]->state()); }))
            << "the login's connection was not closed after its request";
        reopenTimer.start();
    }
    reopenTimer.stop();
    EXPECT_EQ(encrypted, Logins);
}

// Through a listener with real sockets and a full pool: a peer that closes sockets which have
// shown a byte, or whose handshake is under way, loses its standing; without it, while the pool
// is full, of two handshakes begun at once one is closed before it begins, and so is a login
// until the interval has passed; a handshake of its done brings the standing back.
TEST(
    UndecidedSocketStandingListenerTest, APeerLosesItsStandingByAbandonedConnectionsAndGetsItBackByAHandshake)
{
    constexpr int Pool = 16;
    // Others that hold all places but the two the peer may hold.
    constexpr int Others = Pool - 2;
    const QByteArray clientHello = listenerStandingClientHello();
    ASSERT_FALSE(clientHello.isEmpty());
    auto now = std::make_shared<std::atomic<qint64>>(0);
    TcpListenerSettings settings;
    settings.maxUndecidedSockets = Pool;
    settings.detectionClock = [now] { return now->load(); };
    settings.detectionTimeoutMillis = 600000;
    const std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
    ASSERT_TRUE(listener->isListening());
    const quint16 port = listener->serverPort();
    using Progress = ListenerStandingProgress;

    // One peer closes a socket that has shown one byte, the other one whose handshake the
    // server has begun (it never reads the answer).
    struct Abandoning
    {
        QString address;
        QByteArray bytes;
        Progress reached;
    };
    const std::vector<Abandoning> abandoning
        = {{QStringLiteral("127.0.5.1"), QByteArray("\x16", 1), Progress::PartlyShown},
            {QStringLiteral("127.0.5.2"), clientHello, Progress::Handshake}};
    for (const Abandoning &peer : abandoning) {
        SCOPED_TRACE(peer.address.toStdString());
        EXPECT_TRUE(listener->hasStanding(QHostAddress(peer.address)));
        const std::unique_ptr<QTcpSocket> client = listenerStandingRawClient(peer.address, port, peer.bytes);
        ASSERT_TRUE(listenerStandingWait(
            *listener, [&] { return listener->undecidedSocketCountAt(peer.reached) == 1; }));
        client->abort();
        ASSERT_TRUE(listenerStandingWait(*listener, [&] { return listener->undecidedSocketCount() == 0; }));
        EXPECT_FALSE(listener->hasStanding(QHostAddress(peer.address)))
            << "the peer that left kept its standing";
    }

    // Others fill the pool but for two places.
    std::vector<std::unique_ptr<QTcpSocket>> others;
    for (int i = 0; i < Others; ++i)
        others.push_back(
            listenerStandingRawClient(QStringLiteral("127.0.6.%1").arg(i + 1), port, QByteArray("\x16", 1)));
    ASSERT_TRUE(listenerStandingWait(
        *listener, [&] { return listener->undecidedSocketCountAt(Progress::PartlyShown) == Others; }));

    // Two handshakes of the second peer at once fill it: one begins, the other is closed.
    const QString peer = abandoning[1].address;
    std::vector<std::unique_ptr<QTcpSocket>> twoAtOnce;
    twoAtOnce.push_back(listenerStandingRawClient(peer, port, clientHello));
    twoAtOnce.push_back(listenerStandingRawClient(peer, port, clientHello));
    const auto closedCount = [&twoAtOnce] {
        return std::count_if(twoAtOnce.cbegin(), twoAtOnce.cend(),
            [](const auto &client) { return client->state() == QAbstractSocket::UnconnectedState; });
    };
    ASSERT_TRUE(listenerStandingWait(
        *listener,
        [&] { return closedCount() == 1 && listener->undecidedSocketCountAt(Progress::Handshake) == 1; },
        [&] { return qint64(closedCount()); }))
        << closedCount() << " closed";

    // A login fills it again and is closed too within the interval; once it has passed and one
    // more without a ClientHello of the peer (so that no draw among rivals decides), a login
    // succeeds, and its handshake brings the standing back.
    {
        const auto refused = listenerStandingLogins(peer, port, 1);
        ASSERT_TRUE(listenerStandingWait(
            *listener,
            [&] {
                return refused[0]->state() == QAbstractSocket::UnconnectedState || refused[0]->isEncrypted();
            },
            [&] { return qint64(refused[0]->state()); }));
        EXPECT_FALSE(refused[0]->isEncrypted());
    }
    EXPECT_FALSE(listener->hasStanding(QHostAddress(peer)));
    now->fetch_add(2 * UndecidedSocketCounter::HandshakeIntervalWithoutStandingMillis);
    const auto loggedIn = listenerStandingLogins(peer, port, 1);
    EXPECT_EQ(listenerStandingWaitForLogins(*listener, loggedIn), 1);
    EXPECT_TRUE(listenerStandingWait(*listener, [&] { return listener->hasStanding(QHostAddress(peer)); }));
    // The first peer's standing is still gone.
    EXPECT_FALSE(listener->hasStanding(QHostAddress(abandoning[0].address)))
        << "the first peer's standing came back with another's handshake";
}

// With room in the pool, a peer without standing is held to one handshake per interval only
// while every handshake thread is busy, by the server's own count: handshakes of several peers
// wait in its queue (here one of each of four other peers, held there by the test). Of two
// handshakes one after the other, the second is closed before it begins when the thread is
// busy, and begins when it is idle, whatever else takes the machine's processors.
TEST(UndecidedSocketStandingListenerTest, WithRoomTheHandshakeLimitBitesOnlyWhileEveryHandshakeThreadIsBusy)
{
    struct Case
    {
        const char *name;
        bool isThreadBusy;
        int handshakes;
    };
    const std::vector<Case> cases = {
        {"the handshake thread busy", true, 1},
        {"the handshake thread idle", false, 2},
    };
    const QByteArray clientHello = listenerStandingClientHello();
    ASSERT_FALSE(clientHello.isEmpty());
    const QString peer = QStringLiteral("127.0.10.1");
    const auto holder = [](int i) { return QHostAddress(QStringLiteral("127.0.10.%1").arg(10 + i)); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto now = std::make_shared<std::atomic<qint64>>(0);
        auto isHeld = std::make_shared<std::atomic<bool>>(true);
        TcpListenerSettings settings;
        settings.handshakeThreadCount = 1;
        settings.detectionClock = [now] { return now->load(); };
        settings.detectionTimeoutMillis = 600000;
        settings.holdsHandshakeStart = [isHeld, peer](const QHostAddress &address) {
            return address != QHostAddress(peer) && isHeld->load();
        };
        const std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
        ASSERT_TRUE(listener->isListening());
        const auto letGo = qScopeGuard([isHeld] { isHeld->store(false); });
        const quint16 port = listener->serverPort();
        {
            const std::unique_ptr<QTcpSocket> abandoned = listenerStandingRawClient(peer, port, clientHello);
            ASSERT_TRUE(listenerStandingWait(*listener,
                [&] { return listener->undecidedSocketCountAt(ListenerStandingProgress::Handshake) == 1; }));
            abandoned->abort();
            ASSERT_TRUE(
                listenerStandingWait(*listener, [&] { return listener->undecidedSocketCount() == 0; }));
            ASSERT_FALSE(listener->hasStanding(QHostAddress(peer)));
        }
        // The next interval: the peer's first handshake there may begin.
        now->fetch_add(UndecidedSocketCounter::HandshakeIntervalWithoutStandingMillis);
        std::vector<std::unique_ptr<QTcpSocket>> held;
        const int holders = c.isThreadBusy ? HandshakeThreadLoad::BusyPeers : 0;
        for (int i = 0; i < holders; ++i)
            held.push_back(listenerStandingRawClient(holder(i).toString(), port, clientHello));
        ASSERT_TRUE(listenerStandingWait(*listener, [&] { return listener->handshakesWaiting() == holders; }))
            << "the holders' handshakes do not wait in the queue";
        // The first handshake is let begin before the second comes: it waits behind the
        // holders', or it is answered.
        held.push_back(listenerStandingRawClient(peer, port, clientHello));
        ASSERT_TRUE(listenerStandingWait(
            *listener,
            [&] {
                return c.isThreadBusy ? listener->handshakesWaiting() == holders + 1
                                      : held.back()->bytesAvailable() > 0;
            },
            [&] { return qint64(held.back()->bytesAvailable()); }))
            << "the first handshake was not let begin";
        held.push_back(listenerStandingRawClient(peer, port, clientHello));
        const auto closedCount = [&held, holders] {
            return std::count_if(held.cbegin() + holders, held.cend(),
                [](const auto &client) { return client->state() == QAbstractSocket::UnconnectedState; });
        };
        ASSERT_TRUE(listenerStandingWait(
            *listener,
            [&] {
                return listener->undecidedSocketCount() == holders + c.handshakes
                    && listener->undecidedSocketCountAt(ListenerStandingProgress::Handshake)
                    == holders + c.handshakes
                    && closedCount() == 2 - c.handshakes;
            },
            [&] { return qint64(closedCount()); }))
            << listener->undecidedSocketCountAt(ListenerStandingProgress::Handshake) << " handshakes, "
            << closedCount() << " closed";
    }
}

// On a server with room, a peer's first act, whatever it was, leaves six handshakes at once (a
// browser opening a page) all to begin and complete. A handshake it abandoned, or one whose
// certificate its client refused (an honest browser shown the self-signed certificate), costs
// it its standing; a handshake the server refused (a TLS 1.0 client, one whose ciphers the
// server does not take) does not.
TEST(UndecidedSocketStandingListenerTest, AfterAnAbandonOrARefusalSixHandshakesAtOnceAllComplete)
{
    constexpr int AtOnce = 6;
    enum class FirstAct {
        AbandonedHandshake,
        HandshakeEnded,
        RefusedCertificate,
        CertificateRefusedWithAnAlert,
        Tls10Refused,
        CipherRefused
    };
    struct Case
    {
        const char *name;
        FirstAct act;
        bool keepsStanding;
    };
    const std::vector<Case> cases = {
        {"a handshake abandoned", FirstAct::AbandonedHandshake, false},
        {"a handshake ended by the peer's end of stream", FirstAct::HandshakeEnded, false},
        {"the self-signed certificate refused by the client", FirstAct::RefusedCertificate, false},
        {"the self-signed certificate refused by the client with a fatal alert",
            FirstAct::CertificateRefusedWithAnAlert, false},
        {"a TLS 1.0 client refused by the server", FirstAct::Tls10Refused, true},
        {"a client whose ciphers the server does not take", FirstAct::CipherRefused, true},
    };
    const QByteArray clientHello = listenerStandingClientHello();
    ASSERT_FALSE(clientHello.isEmpty());
    const QString peer = QStringLiteral("127.0.0.1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TcpListener> listener
            = server_core_test::loopbackListener(TcpListenerSettings());
        ASSERT_TRUE(listener->isListening());
        const quint16 port = listener->serverPort();
        switch (c.act) {
        case FirstAct::AbandonedHandshake:
        case FirstAct::HandshakeEnded: {
            const std::unique_ptr<QTcpSocket> client = listenerStandingRawClient(peer, port, clientHello);
            ASSERT_TRUE(listenerStandingWait(*listener,
                [&] { return listener->undecidedSocketCountAt(ListenerStandingProgress::Handshake) == 1; }));
            if (c.act == FirstAct::AbandonedHandshake) {
                client->abort();
            } else {
                client->disconnectFromHost();
                ASSERT_TRUE(listenerStandingWait(
                    *listener, [&] { return client->state() == QAbstractSocket::UnconnectedState; },
                    [&] { return qint64(client->state()); }));
            }
            break;
        }
        case FirstAct::RefusedCertificate:
        case FirstAct::CipherRefused: {
            QSslSocket client;
            if (c.act == FirstAct::CipherRefused) {
                // Static RSA key exchange with CBC: nothing the server takes.
                QSslConfiguration configuration = client.sslConfiguration();
                configuration.setProtocol(QSsl::TlsV1_2);
                configuration.setCiphers({QSslCipher(QStringLiteral("AES128-SHA"))});
                client.setSslConfiguration(configuration);
                client.setPeerVerifyMode(QSslSocket::VerifyNone);
            }
            client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            ASSERT_TRUE(listenerStandingWait(
                *listener,
                [&] { return client.state() == QAbstractSocket::UnconnectedState || client.isEncrypted(); },
                [&] { return qint64(client.state()); }));
            ASSERT_FALSE(client.isEncrypted());
            break;
        }
        case FirstAct::CertificateRefusedWithAnAlert:
        case FirstAct::Tls10Refused: {
            const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
            ASSERT_FALSE(openssl.isEmpty()) << "openssl is missing: run scripts/install-dependencies.sh";
            // A client that verifies the certificate and ends the handshake with a fatal alert
            // when it cannot (the server receives the alert; it sends none), or one that offers
            // TLS 1.0 alone.
            const QStringList options = c.act == FirstAct::Tls10Refused
                ? QStringList {QStringLiteral("-tls1"), QStringLiteral("-cipher"),
                    QStringLiteral("DEFAULT@SECLEVEL=0")}
                : QStringList {QStringLiteral("-verify_return_error")};
            QProcess client;
            client.start(openssl,
                QStringList {QStringLiteral("s_client"), QStringLiteral("-connect"),
                    QStringLiteral("127.0.0.1:") + QString::number(port)}
                    + options);
            client.closeWriteChannel();
            QByteArray output;
            ASSERT_TRUE(listenerStandingWait(
                *listener,
                [&] {
                    output += client.readAllStandardOutput() + client.readAllStandardError();
                    return client.state() == QProcess::NotRunning;
                },
                [&] { return qint64(qHashMulti(0, int(client.state()), output.size())); }))
                << output.toStdString();
            EXPECT_TRUE(
                output.contains(c.act == FirstAct::Tls10Refused ? "alert protocol version" : "verify error"))
                << output.toStdString();
            break;
        }
        }
        ASSERT_TRUE(listenerStandingWait(*listener,
            [&] { return listener->acceptedConnections() >= 1 && listener->undecidedSocketCount() == 0; }));
        EXPECT_EQ(listener->hasStanding(QHostAddress(peer)), c.keepsStanding)
            << (c.keepsStanding ? "the peer lost its standing" : "the peer kept its standing");

        const auto clients = listenerStandingLogins(peer, port, AtOnce);
        EXPECT_EQ(listenerStandingWaitForLogins(*listener, clients), AtOnce);
    }
}

// Closes that are no abandonment, each from its own peer: a plain client that sends a whole
// request head (or the frame magic) and its end at once, read by the server in one go before
// the detector has taken the request; and a TLS client that closes after its handshake is done
// without a request (a browser's connection opened ahead), after one handshake it abandoned. A
// ClientHello that comes with its peer's end is an abandoned handshake, and is never answered:
// its peer could not finish the handshake.
TEST(UndecidedSocketStandingListenerTest, ClosesAfterAWholeFirstRecordOrADoneHandshakeAreNoAbandonment)
{
    const QByteArray clientHello = listenerStandingClientHello();
    ASSERT_FALSE(clientHello.isEmpty());
    const auto gate = std::make_shared<ListenerStandingAcceptGate>();
    TcpListenerSettings settings;
    settings.beforeAcceptTurn = [gate] { gate->pass(); };
    const std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
    // Whatever happens, the accept thread is let go before the listener ends it.
    const auto openGate = qScopeGuard([gate] { gate->setOpen(true); });
    ASSERT_TRUE(listener->isListening());
    const quint16 port = listener->serverPort();

    struct Ending
    {
        QString address;
        QByteArray bytes;
        bool keepsStanding;
    };
    const std::vector<Ending> ending = {
        {QStringLiteral("127.0.7.1"), "GET / HTTP/1.1\r\nHost: x\r\n\r\n", true},
        {QStringLiteral("127.0.7.2"), "REDODED:", true}, {QStringLiteral("127.0.7.4"), clientHello, false}};
    for (const Ending &client : ending) {
        SCOPED_TRACE(client.address.toStdString());
        const qint64 acceptedBefore = listener->acceptedConnections();
        const std::unique_ptr<QTcpSocket> socket
            = listenerStandingEndingClient(client.address, port, client.bytes, gate);
        QByteArray answer;
        ASSERT_TRUE(listenerStandingWait(
            *listener,
            [&] {
                answer += socket->readAll();
                return listener->acceptedConnections() > acceptedBefore
                    && listener->undecidedSocketCount() == 0
                    && socket->state() == QAbstractSocket::UnconnectedState;
            },
            [&] { return qint64(qHashMulti(0, int(socket->state()), answer.size())); }));
        EXPECT_EQ(listener->hasStanding(QHostAddress(client.address)), client.keepsStanding)
            << (client.keepsStanding ? "the peer lost its standing" : "the peer kept its standing");
        // Nothing is signed for a ClientHello whose peer has ended.
        if (client.bytes == clientHello)
            EXPECT_EQ(answer.size(), 0);
    }

    const QString browser = QStringLiteral("127.0.7.3");
    {
        const std::unique_ptr<QTcpSocket> abandoned = listenerStandingRawClient(browser, port, clientHello);
        ASSERT_TRUE(listenerStandingWait(*listener,
            [&] { return listener->undecidedSocketCountAt(ListenerStandingProgress::Handshake) == 1; }));
        abandoned->abort();
        ASSERT_TRUE(listenerStandingWait(*listener, [&] { return listener->undecidedSocketCount() == 0; }));
        ASSERT_FALSE(listener->hasStanding(QHostAddress(browser)));
    }
    {
        const auto opened = listenerStandingLogins(browser, port, 1);
        ASSERT_EQ(listenerStandingWaitForLogins(*listener, opened), 1);
        // The server sees the handshake done before the decrypted stream's first bytes.
        ASSERT_TRUE(
            listenerStandingWait(*listener, [&] { return listener->hasStanding(QHostAddress(browser)); }));
        opened[0]->disconnectFromHost();
        ASSERT_TRUE(listenerStandingWait(*listener, [&] { return listener->undecidedSocketCount() == 0; }));
    }
    // One abandoned, one completed.
    EXPECT_TRUE(listener->hasStanding(QHostAddress(browser)));
}

// A full pool of three on the listener's clock, one handshake thread: a handshake completed at
// 1 s whose client sends nothing since, a ClientHello the server answered at 2 s whose client
// never goes on, and a connection silent from 3 s. New clients come at 5 s, one after the other:
// each completes its handshake, and the place whose client has owed its next move longest gives
// way to it, closed by the server, whatever it showed at accept.
TEST(UndecidedSocketStandingListenerTest, ThePlaceWhoseClientHasOwedItsMoveLongestGivesWay)
{
    const QByteArray clientHello = listenerStandingClientHello();
    ASSERT_FALSE(clientHello.isEmpty());
    auto now = std::make_shared<std::atomic<qint64>>(1000);
    TcpListenerSettings settings;
    settings.maxUndecidedSockets = 3;
    settings.handshakeThreadCount = 1;
    settings.detectionClock = [now] { return now->load(); };
    settings.detectionTimeoutMillis = 600000;
    const std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
    ASSERT_TRUE(listener->isListening());
    const quint16 port = listener->serverPort();

    // The one thread takes each connection after it has done with the one before: the
    // completed handshake owes from before the answer of the held one.
    const auto completed = listenerStandingLogins(QStringLiteral("127.0.7.1"), port, 1);
    ASSERT_EQ(listenerStandingWaitForLogins(*listener, completed), 1);
    now->store(2000);
    const std::unique_ptr<QTcpSocket> held
        = listenerStandingRawClient(QStringLiteral("127.0.7.2"), port, clientHello);
    ASSERT_TRUE(listenerStandingWait(
        *listener, [&] { return held->bytesAvailable() > 0; }, [&] { return held->bytesAvailable(); }))
        << "the ClientHello was not answered";
    now->store(3000);
    const std::unique_ptr<QTcpSocket> silent
        = listenerStandingRawClient(QStringLiteral("127.0.7.3"), port, {});
    ASSERT_TRUE(listenerStandingWait(*listener, [&] { return listener->undecidedSocketCount() == 3; }));

    now->store(5000);
    const std::vector<QAbstractSocket *> givesWay = {completed[0].get(), held.get(), silent.get()};
    const std::vector<const char *> names
        = {"the completed handshake", "the held handshake", "the silent one"};
    std::vector<std::vector<std::unique_ptr<QSslSocket>>> newcomers;
    for (size_t i = 0; i < givesWay.size(); ++i) {
        SCOPED_TRACE(names[i]);
        newcomers.push_back(listenerStandingLogins(QStringLiteral("127.0.7.%1").arg(10 + i), port, 1));
        ASSERT_EQ(listenerStandingWaitForLogins(*listener, newcomers.back()), 1);
        const auto states = [&givesWay] {
            qint64 sum = 0;
            for (const QAbstractSocket *socket : givesWay)
                sum = sum * 8 + int(socket->state());
            return sum;
        };
        EXPECT_TRUE(listenerStandingWait(
            *listener, [&] { return givesWay[i]->state() == QAbstractSocket::UnconnectedState; }, states))
            << "it kept its place";
        for (size_t later = i + 1; later < givesWay.size(); ++later)
            EXPECT_EQ(givesWay[later]->state(), QAbstractSocket::ConnectedState)
                << names[later] << " gave way";
        EXPECT_EQ(listener->undecidedSocketCount(), 3);
    }
}

// Peers that have completed handshakes (so they have standing) each queue three more, whose
// clients complete them and then hold their connections silent; then a known peer, which
// completed one before, queues one. The queues of the two handshake threads are held until all
// have come, then let go: on its thread the known peer's handshake starts behind one of each
// other peer's at most, not behind all that came before it, and the flood's handshakes are
// shared by both threads (no thread is kept for a kind of peer).
TEST(UndecidedSocketStandingListenerTest, AKnownPeersHandshakeWaitsBehindOneTurnOfEachOtherPeer)
{
    constexpr int Threads = 2;
    constexpr int FloodPeers = 6;
    constexpr int PerPeer = 3;
    struct Start
    {
        QThread *thread;
        QString peer;
    };
    struct Starts
    {
        std::mutex mutex;
        std::vector<Start> started;
        std::atomic<bool> isHeld {false};
    };
    auto starts = std::make_shared<Starts>();
    TcpListenerSettings settings;
    settings.handshakeThreadCount = Threads;
    settings.holdsHandshakeStart = [starts](const QHostAddress &peer) {
        if (starts->isHeld.load())
            return true;
        std::lock_guard<std::mutex> lock(starts->mutex);
        starts->started.push_back({QThread::currentThread(), peer.toString()});
        return false;
    };
    const std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
    ASSERT_TRUE(listener->isListening());
    const auto letGo = qScopeGuard([starts] { starts->isHeld.store(false); });
    const quint16 port = listener->serverPort();
    const auto flood = [](int i) { return QStringLiteral("127.0.12.%1").arg(i + 1); };
    const QString known = QStringLiteral("127.0.13.1");

    // Each peer completes a handshake first; its request leaves detection only once the
    // server's side of the handshake is done too.
    for (int i = 0; i <= FloodPeers; ++i) {
        const auto first = listenerStandingLogins(i < FloodPeers ? flood(i) : known, port, 1);
        ASSERT_EQ(listenerStandingWaitForLogins(*listener, first), 1);
        first[0]->write("GET / HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(listenerStandingWait(*listener, [&] { return listener->undecidedSocketCount() == 0; }))
            << "the first handshake did not leave detection";
    }
    starts->isHeld.store(true);
    std::vector<std::unique_ptr<QSslSocket>> clients;
    for (int i = 0; i < FloodPeers; ++i) {
        for (auto &client : listenerStandingLogins(flood(i), port, PerPeer))
            clients.push_back(std::move(client));
    }
    ASSERT_TRUE(listenerStandingWait(
        *listener, [&] { return listener->handshakesWaiting() == FloodPeers * PerPeer; }))
        << listener->handshakesWaiting() << " handshakes waiting";
    for (auto &client : listenerStandingLogins(known, port, 1))
        clients.push_back(std::move(client));
    ASSERT_TRUE(listenerStandingWait(
        *listener, [&] { return listener->handshakesWaiting() == FloodPeers * PerPeer + 1; }))
        << listener->handshakesWaiting() << " handshakes waiting";
    {
        std::lock_guard<std::mutex> lock(starts->mutex);
        starts->started.clear();
    }
    starts->isHeld.store(false);
    EXPECT_EQ(listenerStandingWaitForLogins(*listener, clients), FloodPeers * PerPeer + 1);

    std::lock_guard<std::mutex> lock(starts->mutex);
    ASSERT_EQ(starts->started.size(), size_t(FloodPeers * PerPeer + 1));
    const auto knownStart = std::find_if(starts->started.cbegin(), starts->started.cend(),
        [&](const Start &start) { return start.peer == known; });
    ASSERT_NE(knownStart, starts->started.cend());
    std::map<QString, int> aheadOfKnown;
    for (auto start = starts->started.cbegin(); start != knownStart; ++start) {
        if (start->thread == knownStart->thread)
            ++aheadOfKnown[start->peer];
    }
    for (const auto &[peer, ahead] : aheadOfKnown) {
        EXPECT_LE(ahead, 1) << "the known peer's handshake started behind " << ahead << " of "
                            << peer.toStdString() << "'s";
    }
    std::map<QThread *, int> floodPerThread;
    for (const Start &start : starts->started) {
        if (start.peer != known)
            ++floodPerThread[start.thread];
    }
    EXPECT_EQ(floodPerThread.size(), size_t(Threads))
        << "the flood's handshakes were started on " << floodPerThread.size() << " threads of " << Threads;
}

// While handshakes wait in their thread's queue (held here as behind a long one), a peer that
// leaves gives its place back at once, and a peer still there keeps its place and completes
// once its turn comes.
TEST(UndecidedSocketStandingListenerTest, AWaitingHandshakeWhosePeerLeftGivesItsPlaceBackAtOnce)
{
    const QByteArray clientHello = listenerStandingClientHello();
    ASSERT_FALSE(clientHello.isEmpty());
    auto isHeld = std::make_shared<std::atomic<bool>>(true);
    TcpListenerSettings settings;
    settings.handshakeThreadCount = 1;
    settings.holdsHandshakeStart = [isHeld](const QHostAddress &) { return isHeld->load(); };
    const std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
    ASSERT_TRUE(listener->isListening());
    const quint16 port = listener->serverPort();

    const auto staying = listenerStandingLogins(QStringLiteral("127.0.9.2"), port, 1);
    const std::unique_ptr<QTcpSocket> leaving
        = listenerStandingRawClient(QStringLiteral("127.0.9.1"), port, clientHello);
    // Both wait in the queue: a whole ClientHello counts as a handshake from its accept on,
    // before it is read and queued.
    ASSERT_TRUE(listenerStandingWait(*listener, [&] { return listener->handshakesWaiting() == 2; }))
        << listener->handshakesWaiting() << " handshakes waiting, against 2";

    leaving->disconnectFromHost();
    EXPECT_TRUE(listenerStandingWait(*listener, [&] { return listener->undecidedSocketCount() == 1; }))
        << "the place of a handshake whose peer left was held until its turn: "
        << listener->undecidedSocketCount() << " places against 1";
    EXPECT_EQ(staying[0]->state(), QAbstractSocket::ConnectedState)
        << "the handshake whose peer is still there was closed";

    isHeld->store(false);
    EXPECT_EQ(listenerStandingWaitForLogins(*listener, staying), 1);
}
