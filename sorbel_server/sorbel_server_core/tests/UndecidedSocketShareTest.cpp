#include "ServerCoreTestSupport.h"
#include "listener/TcpListener.h"
#include "listener/UndecidedSocketCounter.h"
#include "test_support/EventLoopWaiter.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using UndecidedShareTestPlace = std::shared_ptr<UndecidedSocketCounter::Place>;
using UndecidedShareTestAdmission = UndecidedSocketCounter::Admission;

// A counter on a clock that stands still.
std::unique_ptr<UndecidedSocketCounter> shareTestCounter(int maxInAll, int maxPerAddress)
{
    return std::make_unique<UndecidedSocketCounter>(maxInAll, maxPerAddress, [] { return qint64(0); });
}

// A plain client from the given loopback address that sends nothing: it stays in detection.
std::unique_ptr<QTcpSocket> shareTestSilentClient(const QString &fromAddress, quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    EXPECT_TRUE(socket->bind(QHostAddress(fromAddress)));
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket;
}

} // namespace

// Many peers fill the pool of sockets in detection with silent sockets, each within its own
// limit; fresh TLS handshakes of another peer all succeed: each of the first ones takes the
// place of the socket silent longest, which is closed.
TEST(UndecidedSocketShareTest, ManyPeersFillingDetectionLeaveRoomForTheHandshakesOfAnother)
{
    TcpListenerSettings settings;
    settings.maxUndecidedSockets = 64;
    settings.maxUndecidedSocketsPerAddress = 8;
    // Nothing leaves detection by time while the test runs.
    settings.detectionTimeoutMillis = 600000;
    const std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
    ASSERT_TRUE(listener->isListening());
    const quint16 port = listener->serverPort();

    // Eight peers of eight silent sockets each, one socket after the other: the pool is full.
    constexpr int Peers = 8;
    std::vector<std::vector<std::unique_ptr<QTcpSocket>>> fillers(Peers);
    for (int peer = 0; peer < Peers; ++peer) {
        for (int i = 0; i < 8; ++i) {
            fillers[size_t(peer)].push_back(
                shareTestSilentClient(QStringLiteral("127.0.0.%1").arg(10 + peer), port));
            const int expected = peer * 8 + i + 1;
            ASSERT_TRUE(test_support::runEventLoopUntil(
                [&] { return listener->undecidedSocketCount() == expected; }, 60000))
                << listener->undecidedSocketCount() << " of " << expected;
        }
    }

    // Five rounds of five handshakes from another address; each round shows HTTP afterwards,
    // which nobody receives here, so its sockets leave detection and are closed.
    int encrypted = 0;
    for (int round = 0; round < 5; ++round) {
        std::vector<std::unique_ptr<QSslSocket>> clients;
        for (int i = 0; i < 5; ++i) {
            auto client = std::make_unique<QSslSocket>();
            client->setPeerVerifyMode(QSslSocket::VerifyNone);
            EXPECT_TRUE(client->bind(QHostAddress(QStringLiteral("127.0.1.1"))));
            client->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            clients.push_back(std::move(client));
        }
        for (const auto &client : clients) {
            if (server_core_test::waitEncrypted(client.get(), 60000)) {
                ++encrypted;
            }
        }
        for (const auto &client : clients) {
            if (client->isEncrypted()) {
                client->write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
            }
        }
        for (const auto &client : clients) {
            EXPECT_TRUE(test_support::runEventLoopUntil(
                [&] { return client->state() == QAbstractSocket::UnconnectedState; }, 60000));
        }
    }
    EXPECT_EQ(encrypted, 25);

    // The first round took five places of a full pool: the five sockets silent longest, the
    // first peer's, gave way. Later rounds found the places their predecessors freed.
    const auto closedFillers = [&fillers] {
        int closed = 0;
        for (const auto &ofPeer : fillers) {
            for (const auto &filler : ofPeer) {
                closed += filler->state() == QAbstractSocket::UnconnectedState ? 1 : 0;
            }
        }
        return closed;
    };
    // Each closes on the accept thread that keeps it, woken by the admission that took its place.
    EXPECT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return closedFillers() >= 5; }, [&] { return qint64(closedFillers()); }))
        << closedFillers() << " of the fillers whose places gave way were closed";
    EXPECT_EQ(closedFillers(), 5);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(fillers[0][i]->state(), QAbstractSocket::UnconnectedState) << i;
    EXPECT_EQ(listener->undecidedSocketCount(), 64 - 5);
}

// The counter keys its limits by peer (an IPv6 /64 is one peer), tells the place that gives
// way in a full pool (the one whose peer has owed its first record longest, whoever holds it),
// and a place that gave way before its socket was there is known as such.
TEST(UndecidedSocketShareTest, TheCounterKeysByPeerAndTellsThePlaceThatGivesWay)
{
    qint64 now = 0;
    UndecidedSocketCounter counter(16, 2, [&now] { return now; });
    ASSERT_EQ(counter.maxPerKey(), 2);
    UndecidedShareTestPlace first;
    UndecidedShareTestPlace second;
    UndecidedShareTestPlace refused;
    EXPECT_EQ(counter.tryAdmit(QHostAddress(QStringLiteral("2001:db8:1:2::1")), &first),
        UndecidedShareTestAdmission::Admitted);
    EXPECT_EQ(counter.tryAdmit(QHostAddress(QStringLiteral("2001:db8:1:2::ffff")), &second),
        UndecidedShareTestAdmission::Admitted);
    EXPECT_EQ(counter.tryAdmit(QHostAddress(QStringLiteral("2001:db8:1:2:1::1")), &refused),
        UndecidedShareTestAdmission::OverAddressLimit);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(counter.countOf(PeerKey(QHostAddress(QStringLiteral("2001:db8:1:2::7")))), 2);
    int firstGaveWay = 0;
    int secondGaveWay = 0;
    EXPECT_TRUE(counter.watchEviction(*first, [&firstGaveWay] { ++firstGaveWay; }));
    EXPECT_TRUE(counter.watchEviction(*second, [&secondGaveWay] { ++secondGaveWay; }));

    // Fourteen IPv4 peers of one socket each: the pool is full.
    std::vector<UndecidedShareTestPlace> others;
    for (int i = 1; i <= 14; ++i) {
        UndecidedShareTestPlace place;
        EXPECT_EQ(counter.tryAdmit(QHostAddress(QStringLiteral("192.0.2.%1").arg(i)), &place),
            UndecidedShareTestAdmission::Admitted);
        others.push_back(place);
    }
    ASSERT_EQ(counter.count(), 16);

    // A new peer: the socket in the pool longest gives way, the IPv6 peer's first.
    UndecidedShareTestPlace newcomer;
    EXPECT_EQ(counter.tryAdmit(QHostAddress(QStringLiteral("192.0.2.100")), &newcomer),
        UndecidedShareTestAdmission::Admitted);
    EXPECT_EQ(firstGaveWay, 1);
    EXPECT_EQ(secondGaveWay, 0);
    EXPECT_EQ(counter.count(), 16);
    EXPECT_EQ(counter.countOf(PeerKey(QHostAddress(QStringLiteral("2001:db8:1:2::1")))), 1);
    // Releasing a place that gave way frees nothing more.
    counter.release(*first);
    EXPECT_EQ(counter.count(), 16);

    // Every peer holds one now, half of them silent, and one more of one of them takes the place
    // of the socket in the pool longest, whatever part of its first record has come: the IPv6
    // peer's second, and its watch tells so.
    counter.advance(*second, UndecidedSocketCounter::Progress::PartlyShown);
    for (size_t i = 7; i < others.size(); ++i)
        counter.advance(*others[i], UndecidedSocketCounter::Progress::PartlyShown);
    ASSERT_EQ(counter.countAt(UndecidedSocketCounter::Progress::Silent), 8);
    now = 500;
    EXPECT_EQ(counter.tryAdmit(QHostAddress(QStringLiteral("192.0.2.1")), &newcomer),
        UndecidedShareTestAdmission::Admitted);
    EXPECT_EQ(secondGaveWay, 1);
    EXPECT_TRUE(counter.watchEviction(*others[0], [] {}));
    EXPECT_EQ(counter.evictions(), 2);
    EXPECT_EQ(counter.countOf(PeerKey(QHostAddress(QStringLiteral("192.0.2.1")))), 2);

    // A place released frees its place.
    counter.release(*others[0]);
    EXPECT_EQ(counter.count(), 15);
    EXPECT_EQ(counter.countOf(PeerKey(QHostAddress(QStringLiteral("2001:db8:1:2::1")))), 0);
}

// A full pool of four sockets of four peers on a clock that the test moves, and newcomers of
// fresh peers, each a whole ClientHello waiting for its handshake thread: which sockets give way
// in turn until a newcomer is refused. The socket whose peer has owed its next move longest goes
// first, whatever it showed at accept: its first record, owed from accept; once the server has
// answered its ClientHello, the rest of its handshake, owed from the answer; once the handshake is
// done, its first frame or request, owed from then. A whole ClientHello the server has not
// answered owes nothing and keeps its place, so a newcomer finds none when every socket waits
// for the server.
TEST(UndecidedSocketShareTest, TheSocketWhosePeerHasOwedItsMoveLongestGivesWayFirst)
{
    using Progress = UndecidedSocketCounter::Progress;
    constexpr int Refused = -1;
    constexpr qint64 Never = -1;
    struct Pooled
    {
        qint64 admittedAt;
        Progress atAccept;
        // When the server answered its ClientHello, and when its handshake was done.
        qint64 answeredAt = Never;
        qint64 doneAt = Never;
    };
    struct Case
    {
        const char *name;
        std::array<Pooled, 4> pool;
        std::vector<int> givesWay;
    };
    const Progress S = Progress::Silent;
    const Progress P = Progress::PartlyShown;
    const Progress H = Progress::Handshake;
    const std::vector<Case> cases = {
        {"held handshakes, the one answered first first, then the newcomer is refused",
            {{{0, H, 30}, {1, H, 10}, {2, H, 20}, {3, H, 5}}}, {3, 1, 2, 0, Refused}},
        {"held handshakes whatever they showed at accept",
            {{{0, S, 300}, {1, P, 100}, {2, H, 200}, {3, H, 400}}}, {1, 2, 0, 3, Refused}},
        {"a handshake held longer goes before a young silent socket, an older silent one before both",
            {{{0, S}, {1, H, 500}, {900, S}, {950, P}}}, {0, 1, 2, 3, Refused}},
        {"a handshake progressing goes after every socket that has owed longer",
            {{{0, H, 5}, {1, H, 6}, {2, H, 980}, {3, H, 7}}}, {0, 1, 3, 2, Refused}},
        {"a handshake done, its first frame owed from then",
            {{{0, H, 10, 900}, {1, H, 20, 30}, {2, H, 500}, {3, H, 40, 50}}}, {1, 3, 2, 0, Refused}},
        {"whole ClientHellos not answered keep their places", {{{0, H}, {1, S}, {2, H}, {3, H, 100}}},
            {1, 3, Refused}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 0;
        UndecidedSocketCounter counter(4, 4, [&now] { return now; });
        std::vector<UndecidedShareTestPlace> places(4);
        std::vector<int> gaveWay;
        // Each step at its time, in the order of the times, as the threads report them.
        std::vector<std::pair<qint64, std::function<void()>>> steps;
        for (int i = 0; i < 4; ++i) {
            const Pooled &pooled = c.pool[size_t(i)];
            steps.emplace_back(pooled.admittedAt, [&, i] {
                ASSERT_EQ(counter.tryAdmit(QHostAddress(QStringLiteral("192.0.2.%1").arg(i + 1)),
                              &places[size_t(i)], pooled.atAccept),
                    UndecidedShareTestAdmission::Admitted);
                ASSERT_TRUE(
                    counter.watchEviction(*places[size_t(i)], [&gaveWay, i] { gaveWay.push_back(i); }));
            });
            if (pooled.answeredAt != Never) {
                steps.emplace_back(pooled.answeredAt, [&, i] {
                    counter.advance(*places[size_t(i)], Progress::Handshake);
                    ASSERT_TRUE(counter.beginHandshake(*places[size_t(i)]));
                    counter.handshakeStarted(*places[size_t(i)]);
                });
            }
            if (pooled.doneAt != Never)
                steps.emplace_back(pooled.doneAt, [&, i] { counter.handshakeDone(*places[size_t(i)]); });
        }
        std::stable_sort(steps.begin(), steps.end(),
            [](const auto &left, const auto &right) { return left.first < right.first; });
        for (const auto &[at, step] : steps) {
            now = at;
            ASSERT_NO_FATAL_FAILURE(step());
        }

        now = 1000;
        std::vector<UndecidedShareTestPlace> newcomers;
        for (int newcomer = 0; newcomer <= 4; ++newcomer) {
            UndecidedShareTestPlace place;
            const UndecidedShareTestAdmission admission = counter.tryAdmit(
                QHostAddress(QStringLiteral("198.51.100.%1").arg(newcomer + 1)), &place, Progress::Handshake);
            if (admission != UndecidedShareTestAdmission::Admitted) {
                EXPECT_EQ(admission, UndecidedShareTestAdmission::OverAllLimit);
                gaveWay.push_back(Refused);
                break;
            }
            newcomers.push_back(place);
        }
        EXPECT_EQ(gaveWay, c.givesWay);
        EXPECT_EQ(counter.count(), 4);
        EXPECT_EQ(counter.countAt(Progress::Handshake), 4);
        // The ones that gave way cannot be handed over; the others can.
        for (int i = 0; i < 4; ++i) {
            const bool hasGivenWay = std::find(gaveWay.begin(), gaveWay.end(), i) != gaveWay.end();
            EXPECT_EQ(counter.settle(*places[size_t(i)]), !hasGivenWay) << i;
        }
    }

    // Whoever holds it: a peer that holds more than the newcomer's would (two of a share of
    // two), its whole ClientHellos waiting for the server, keeps them, and the socket in the
    // pool longest of the peers that hold one gives way.
    const std::unique_ptr<UndecidedSocketCounter> counterHolder = shareTestCounter(16, 16);
    UndecidedSocketCounter &counter = *counterHolder;
    ASSERT_EQ(counter.maxPerKey(), 2);
    std::vector<UndecidedShareTestPlace> places(16);
    std::vector<int> gaveWay(16, 0);
    for (int i = 0; i < 16; ++i) {
        const QHostAddress peer(QStringLiteral("192.0.2.%1").arg(i < 2 ? 1 : i));
        ASSERT_EQ(counter.tryAdmit(peer, &places[size_t(i)]), UndecidedShareTestAdmission::Admitted) << i;
        ASSERT_TRUE(counter.watchEviction(*places[size_t(i)], [&gaveWay, i] { ++gaveWay[size_t(i)]; }));
        counter.advance(*places[size_t(i)], i < 2 ? Progress::Handshake : Progress::PartlyShown);
    }
    UndecidedShareTestPlace newcomer;
    EXPECT_EQ(counter.tryAdmit(QHostAddress(QStringLiteral("198.51.100.1")), &newcomer),
        UndecidedShareTestAdmission::Admitted);
    std::vector<int> expected(16, 0);
    expected[2] = 1;
    EXPECT_EQ(gaveWay, expected);
}
