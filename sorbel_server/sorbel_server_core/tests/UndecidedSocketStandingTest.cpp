#include "ServerCoreTestSupport.h"
#include "listener/TcpListener.h"
#include "listener/UndecidedSocketCounter.h"
#include "test_support/EventLoopWaiter.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace {

using StandingTestPlace = std::shared_ptr<UndecidedSocketCounter::Place>;
using StandingTestAdmission = UndecidedSocketCounter::Admission;
using StandingTestProgress = UndecidedSocketCounter::Progress;

constexpr qint64 StandingTestGraceMillis = TcpListenerSettings::DefaultFirstRecordGraceMillis;

// Makes the peer lose its standing: as many of its sockets as it takes show a byte and are
// closed by the peer before their first record is done.
void standingTestAbandon(UndecidedSocketCounter &counter, const QHostAddress &peer)
{
    for (int i = 0; i < UndecidedSocketCounter::AbandonedClosesWithoutStanding; ++i) {
        StandingTestPlace place;
        ASSERT_EQ(counter.tryAdmit(peer, &place, StandingTestProgress::PartlyShown),
            StandingTestAdmission::Admitted);
        counter.peerLeft(*place);
        counter.release(*place);
    }
    ASSERT_FALSE(counter.hasStanding(peer));
}

// The first TLS record of a fresh handshake, as a TLS client of this process sends it; empty
// when none came.
QByteArray standingTestClientHello()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return {};
    QSslSocket client;
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
    QTcpSocket *accepted = nullptr;
    QByteArray record;
    const bool isWhole = test_support::runEventLoopUntil(
        [&] {
            if (accepted == nullptr && server.hasPendingConnections())
                accepted = server.nextPendingConnection();
            if (accepted != nullptr)
                record += accepted->readAll();
            return record.size() >= 5
                && record.size() >= 5 + (qsizetype(quint8(record[3])) << 8 | quint8(record[4]));
        },
        60000);
    return isWhole ? record : QByteArray();
}

// A plain client from the address that sends the bytes once connected.
std::unique_ptr<QTcpSocket> standingTestRawClient(
    const QString &fromAddress, quint16 port, const QByteArray &bytes)
{
    auto socket = std::make_unique<QTcpSocket>();
    EXPECT_TRUE(socket->bind(QHostAddress(fromAddress)));
    QTcpSocket *raw = socket.get();
    QObject::connect(raw, &QTcpSocket::connected, raw, [raw, bytes] { raw->write(bytes); });
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket;
}

QHostAddress standingTestPeer(int index)
{
    return QHostAddress(QStringLiteral("192.0.2.%1").arg(index + 1));
}

} // namespace

// A full pool of four sockets of four peers and a newcomer of a fifth, on a clock that the test
// moves: which socket gives way, or whether the newcomer is refused. A socket whose first
// record is only partly shown gives way even within its grace, the one partly shown longest; a
// socket of a peer without standing (its connections closed before their first record or
// handshake was done) gives way before any other, even a handshake under way, and a newcomer
// without standing takes no place of a peer with standing.
TEST(UndecidedSocketStandingTest, WhichPlaceGivesWayByProgressAndStanding)
{
    constexpr int Refused = -1;
    struct Pooled
    {
        StandingTestProgress progress;
        bool hasStanding;
        // Admitted just before the newcomer, not at the start.
        bool isRecent = false;
    };
    struct Case
    {
        const char *name;
        std::array<Pooled, 4> pool;
        bool newcomerHasStanding;
        int givesWay;
    };
    const StandingTestProgress S = StandingTestProgress::Silent;
    const StandingTestProgress P = StandingTestProgress::PartlyShown;
    const StandingTestProgress H = StandingTestProgress::Handshake;
    const std::vector<Case> cases = {
        {"young partial places of as many peers: the oldest gives way to an honest newcomer",
            {{{P, true}, {P, true}, {P, true}, {P, true}}}, true, 0},
        {"handshakes of peers that abandoned theirs give way to a newcomer with standing",
            {{{H, false}, {H, false}, {H, false}, {H, false}}}, true, 0},
        {"handshakes of peers with standing refuse the newcomer",
            {{{H, true}, {H, true}, {H, true}, {H, true}}}, true, Refused},
        {"a silent place still goes before partial ones", {{{P, true}, {P, true}, {S, true}, {P, true}}},
            true, 2},
        {"a place silent for less than a fifth of the grace goes in turn with partial ones",
            {{{P, true}, {P, true}, {S, true, true}, {P, true}}}, true, 0},
        {"so does a partly shown one", {{{S, true, true}, {P, true}, {P, true}, {P, true}}}, true, 1},
        {"a place of a peer without standing goes before a silent one",
            {{{S, true}, {P, true}, {H, false}, {P, true}}}, true, 2},
        {"a newcomer without standing takes the place of one without standing",
            {{{H, true}, {H, false}, {S, true}, {H, true}}}, false, 1},
        {"a newcomer without standing takes no place of peers with standing",
            {{{S, true}, {P, true}, {H, true}, {H, true}}}, false, Refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 0;
        UndecidedSocketCounter counter(4, 4, StandingTestGraceMillis, [&now] { return now; });
        const QHostAddress newcomerPeer(QStringLiteral("198.51.100.1"));
        for (int i = 0; i < 4; ++i) {
            if (!c.pool[size_t(i)].hasStanding)
                standingTestAbandon(counter, standingTestPeer(i));
        }
        if (!c.newcomerHasStanding)
            standingTestAbandon(counter, newcomerPeer);
        std::vector<StandingTestPlace> places(4);
        std::vector<int> gaveWay(4, 0);
        for (int i = 0; i < 4; ++i) {
            now = c.pool[size_t(i)].isRecent ? 450 : i;
            const StandingTestProgress progress = c.pool[size_t(i)].progress;
            ASSERT_EQ(counter.tryAdmit(standingTestPeer(i), &places[size_t(i)], progress == S ? S : P),
                StandingTestAdmission::Admitted);
            if (progress == H)
                ASSERT_TRUE(counter.beginHandshake(*places[size_t(i)]));
            ASSERT_TRUE(counter.watchEviction(*places[size_t(i)], [&gaveWay, i] { ++gaveWay[size_t(i)]; }));
        }

        // Every place is within its grace.
        now = 500;
        StandingTestPlace newcomer;
        EXPECT_EQ(counter.tryAdmit(newcomerPeer, &newcomer),
            c.givesWay == Refused ? StandingTestAdmission::OverAllLimit : StandingTestAdmission::Admitted);
        std::vector<int> expected(4, 0);
        if (c.givesWay != Refused)
            expected[size_t(c.givesWay)] = 1;
        EXPECT_EQ(gaveWay, expected);
        EXPECT_EQ(counter.count(), 4);
    }
}

// A peer without standing begins at most one TLS handshake per interval, a peer with standing
// as many as it likes; the standing comes back with a handshake done, or after a minute
// without such a close. Closes that are no abandonment do not count: a silent socket's, and one
// whose first record was done. The table of counted peers is bounded.
TEST(UndecidedSocketStandingTest, APeerWithoutStandingIsHeldToItsHandshakeRateUntilItComesBack)
{
    qint64 now = 0;
    UndecidedSocketCounter counter(64, 64, StandingTestGraceMillis, [&now] { return now; });
    const auto admit = [&counter](const QHostAddress &peer) {
        StandingTestPlace place;
        EXPECT_EQ(counter.tryAdmit(peer, &place, StandingTestProgress::PartlyShown),
            StandingTestAdmission::Admitted);
        return place;
    };
    const QHostAddress abandoning(QStringLiteral("192.0.2.1"));
    const QHostAddress honest(QStringLiteral("192.0.2.2"));
    standingTestAbandon(counter, abandoning);

    // One handshake per interval; a refused one stays where it was.
    struct Step
    {
        qint64 at;
        bool abandoningMay;
    };
    const std::vector<Step> steps = {{1000, true}, {2000, false},
        {1000 + UndecidedSocketCounter::HandshakeIntervalWithoutStandingMillis - 1, false},
        {1000 + UndecidedSocketCounter::HandshakeIntervalWithoutStandingMillis, true}};
    std::vector<StandingTestPlace> kept;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.at);
        now = step.at;
        const StandingTestPlace ofAbandoning = admit(abandoning);
        EXPECT_EQ(counter.beginHandshake(*ofAbandoning), step.abandoningMay);
        EXPECT_EQ(counter.countAt(StandingTestProgress::Handshake),
            int(kept.size()) + (step.abandoningMay ? 1 : 0));
        if (step.abandoningMay)
            kept.push_back(ofAbandoning);
        else
            counter.release(*ofAbandoning);
        for (int i = 0; i < 2; ++i) {
            const StandingTestPlace ofHonest = admit(honest);
            EXPECT_TRUE(counter.beginHandshake(*ofHonest));
            counter.release(*ofHonest);
        }
    }

    // Its handshake done, its standing is back: the next handshake begins at once.
    counter.handshakeDone(*kept.back());
    EXPECT_TRUE(counter.hasStanding(abandoning));
    const StandingTestPlace afterDone = admit(abandoning);
    EXPECT_TRUE(counter.beginHandshake(*afterDone));
    counter.release(*afterDone);
    for (const StandingTestPlace &place : kept)
        counter.release(*place);

    // A minute without such a close brings it back too.
    const QHostAddress other(QStringLiteral("192.0.2.3"));
    now = 100000;
    standingTestAbandon(counter, other);
    now += UndecidedSocketCounter::StandingRecoveryMillis - 1;
    EXPECT_FALSE(counter.hasStanding(other));
    now += 1;
    EXPECT_TRUE(counter.hasStanding(other));
    const StandingTestPlace recovered = admit(other);
    const StandingTestPlace recoveredAgain = admit(other);
    EXPECT_TRUE(counter.beginHandshake(*recovered));
    EXPECT_TRUE(counter.beginHandshake(*recoveredAgain));
    counter.release(*recovered);
    counter.release(*recoveredAgain);

    // Closes that are no abandonment: a silent socket's, one whose first record was done, one
    // whose handshake was done, and one counted twice.
    const QHostAddress careful(QStringLiteral("192.0.2.4"));
    for (int i = 0; i < UndecidedSocketCounter::AbandonedClosesWithoutStanding; ++i) {
        StandingTestPlace silent;
        ASSERT_EQ(counter.tryAdmit(careful, &silent), StandingTestAdmission::Admitted);
        counter.peerLeft(*silent);
        counter.release(*silent);
        const StandingTestPlace plain = admit(careful);
        counter.firstRecordDone(*plain);
        counter.peerLeft(*plain);
        counter.release(*plain);
        const StandingTestPlace handshake = admit(careful);
        ASSERT_TRUE(counter.beginHandshake(*handshake));
        counter.handshakeDone(*handshake);
        counter.peerLeft(*handshake);
        counter.release(*handshake);
    }
    EXPECT_TRUE(counter.hasStanding(careful));
    // A close counts once per place: one handshake done makes up for it.
    const StandingTestPlace twice = admit(careful);
    counter.peerLeft(*twice);
    counter.peerLeft(*twice);
    counter.peerLeft(*twice);
    counter.release(*twice);
    EXPECT_FALSE(counter.hasStanding(careful));
    const StandingTestPlace makesUp = admit(careful);
    ASSERT_TRUE(counter.beginHandshake(*makesUp));
    counter.handshakeDone(*makesUp);
    counter.release(*makesUp);
    EXPECT_TRUE(counter.hasStanding(careful));

    // However many peers abandon their connections, the table keeps a bounded number.
    for (int i = 0; i < UndecidedSocketCounter::MaxCountedPeers + 1000; ++i) {
        const StandingTestPlace place = admit(QHostAddress(quint32(0x0A000000u + quint32(i))));
        counter.peerLeft(*place);
        counter.release(*place);
    }
    EXPECT_EQ(counter.countedPeers(), UndecidedSocketCounter::MaxCountedPeers);
    EXPECT_EQ(counter.count(), 0);
}

// Peers that reopen a socket every 200 ms, each sending one byte that may begin a TLS record,
// keep the pool of sockets in detection full of sockets that have shown part of their first
// record; honest TLS logins of another peer all get a place, one after the other. The clock of
// the grace stands still, so every socket stays within it. The peers pause while a login's
// handshake is under way: a login's socket that is silent or partly shown gives way to them, as
// designed, and a loaded machine may keep it so for long.
TEST(UndecidedSocketStandingTest, HonestLoginsGetAPlaceBesidePeersReopeningPartlyShownSockets)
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
        // The pool is full, every socket in it partly shown.
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return listener->undecidedSocketCountAt(StandingTestProgress::PartlyShown) == Pool; },
            60000))
            << listener->undecidedSocketCount() << " in detection, "
            << listener->undecidedSocketCountAt(StandingTestProgress::PartlyShown) << " partly shown";
        reopenTimer.stop();
        QSslSocket client;
        client.setPeerVerifyMode(QSslSocket::VerifyNone);
        EXPECT_TRUE(client.bind(QHostAddress(QStringLiteral("127.0.4.1"))));
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        if (server_core_test::waitEncrypted(&client, 60000))
            ++encrypted;
        else
            ADD_FAILURE() << "the login failed: " << client.errorString().toStdString();
        reopenTimer.start();
        client.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        // Nobody receives HTTP here: the server closes it.
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [&] { return client.state() == QAbstractSocket::UnconnectedState; }, 60000));
    }
    reopenTimer.stop();
    EXPECT_EQ(encrypted, Logins);
    // The peers' sockets gave way, not the logins'.
    EXPECT_TRUE(listener->hasStanding(QHostAddress(QStringLiteral("127.0.4.1"))));
}

// Through a listener with real sockets: a peer that closes sockets which have shown a byte, or
// whose handshake is under way, loses its standing; without it, of two handshakes begun at once
// one is closed before it begins, and so is a login until the interval has passed; a handshake
// of its done brings the standing back.
TEST(UndecidedSocketStandingTest, APeerLosesItsStandingByAbandonedConnectionsAndGetsItBackByAHandshake)
{
    const QByteArray clientHello = standingTestClientHello();
    ASSERT_FALSE(clientHello.isEmpty());
    auto now = std::make_shared<std::atomic<qint64>>(0);
    TcpListenerSettings settings;
    settings.detectionClock = [now] { return now->load(); };
    settings.detectionTimeoutMillis = 600000;
    const std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
    ASSERT_TRUE(listener->isListening());
    const quint16 port = listener->serverPort();
    using Progress = StandingTestProgress;

    // One peer closes sockets that have shown one byte, the other sockets whose handshake the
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
        for (int i = 0; i < UndecidedSocketCounter::AbandonedClosesWithoutStanding; ++i) {
            EXPECT_TRUE(listener->hasStanding(QHostAddress(peer.address)));
            const std::unique_ptr<QTcpSocket> client = standingTestRawClient(peer.address, port, peer.bytes);
            ASSERT_TRUE(test_support::runEventLoopUntil(
                [&] { return listener->undecidedSocketCountAt(peer.reached) == 1; }, 60000));
            client->abort();
            ASSERT_TRUE(test_support::runEventLoopUntil(
                [&] { return listener->undecidedSocketCount() == 0; }, 60000));
        }
        EXPECT_FALSE(listener->hasStanding(QHostAddress(peer.address)));
    }

    // Two handshakes of the second peer at once: one begins, the other is closed.
    const QString peer = abandoning[1].address;
    std::vector<std::unique_ptr<QTcpSocket>> twoAtOnce;
    twoAtOnce.push_back(standingTestRawClient(peer, port, clientHello));
    twoAtOnce.push_back(standingTestRawClient(peer, port, clientHello));
    const auto closedCount = [&twoAtOnce] {
        return std::count_if(twoAtOnce.cbegin(), twoAtOnce.cend(),
            [](const auto &client) { return client->state() == QAbstractSocket::UnconnectedState; });
    };
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return closedCount() == 1 && listener->undecidedSocketCountAt(Progress::Handshake) == 1; },
        60000))
        << closedCount() << " closed";

    // A login is closed too within the interval; once it has passed, a login succeeds, and its
    // handshake brings the standing back.
    // The client stays until the server has seen its handshake done.
    const auto login = [&] {
        auto client = std::make_unique<QSslSocket>();
        client->setPeerVerifyMode(QSslSocket::VerifyNone);
        EXPECT_TRUE(client->bind(QHostAddress(peer)));
        client->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        server_core_test::waitEncrypted(client.get(), 60000);
        return client;
    };
    EXPECT_FALSE(login()->isEncrypted());
    EXPECT_FALSE(listener->hasStanding(QHostAddress(peer)));
    now->fetch_add(UndecidedSocketCounter::HandshakeIntervalWithoutStandingMillis);
    const std::unique_ptr<QSslSocket> loggedIn = login();
    EXPECT_TRUE(loggedIn->isEncrypted());
    EXPECT_TRUE(
        test_support::runEventLoopUntil([&] { return listener->hasStanding(QHostAddress(peer)); }, 60000));
    // The first peer's standing is still gone.
    EXPECT_FALSE(listener->hasStanding(QHostAddress(abandoning[0].address)));
}
