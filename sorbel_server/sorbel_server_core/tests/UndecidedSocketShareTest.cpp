#include "ServerCoreTestSupport.h"
#include "listener/TcpListener.h"
#include "listener/UndecidedSocketCounter.h"
#include "test_support/EventLoopWaiter.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using UndecidedShareTestPlace = std::shared_ptr<UndecidedSocketCounter::Place>;
using UndecidedShareTestAdmission = UndecidedSocketCounter::Admission;

constexpr qint64 UndecidedShareTestGraceMillis = TcpListenerSettings::DefaultFirstRecordGraceMillis;

// A counter on a clock that stands still: every socket that has shown bytes is within its grace.
std::unique_ptr<UndecidedSocketCounter> shareTestCounter(int maxInAll, int maxPerAddress)
{
    return std::make_unique<UndecidedSocketCounter>(
        maxInAll, maxPerAddress, UndecidedShareTestGraceMillis, [] { return qint64(0); });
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
// place of the oldest socket of the peer that holds the most, which is closed.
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

    // The first round took five places of a full pool: the peers that reached eight first gave
    // way, each its oldest socket. Later rounds found the places their predecessors freed.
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
    for (int peer = 0; peer < 5; ++peer) {
        EXPECT_EQ(fillers[size_t(peer)][0]->state(), QAbstractSocket::UnconnectedState) << peer;
    }
    EXPECT_EQ(listener->undecidedSocketCount(), 64 - 5);
}

// The counter keys its limits by peer (an IPv6 /64 is one peer), tells the place that gives
// way, refuses a newcomer whose peer holds as many as the most in a full pool, and a place that
// gave way before its socket was there is known as such.
TEST(UndecidedSocketShareTest, TheCounterKeysByPeerAndTellsThePlaceThatGivesWay)
{
    qint64 now = 0;
    UndecidedSocketCounter counter(16, 2, UndecidedShareTestGraceMillis, [&now] { return now; });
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

    // A new peer: the IPv6 peer holds the most, and its oldest gives way.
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

    // Every peer holds one now: one more of any of them is refused, the pool being full.
    EXPECT_EQ(counter.tryAdmit(QHostAddress(QStringLiteral("192.0.2.1")), &refused),
        UndecidedShareTestAdmission::OverAllLimit);
    EXPECT_EQ(refused, nullptr);

    // Another new peer: no peer would hold more than the newcomer's, so a socket silent past a
    // fifth of the grace gives way. All are silent but one that has shown part of its bytes: the one silent
    // longest goes, and its watch tells so.
    counter.advance(*second, UndecidedSocketCounter::Progress::PartlyShown);
    now = UndecidedShareTestGraceMillis / 2;
    EXPECT_EQ(counter.tryAdmit(QHostAddress(QStringLiteral("192.0.2.101")), &newcomer),
        UndecidedShareTestAdmission::Admitted);
    EXPECT_FALSE(counter.watchEviction(*others[0], [] {}));
    EXPECT_TRUE(counter.watchEviction(*others[1], [] {}));
    EXPECT_EQ(counter.evictions(), 2);
    EXPECT_EQ(secondGaveWay, 0);

    // A place released frees its place.
    counter.release(*second);
    EXPECT_EQ(counter.count(), 15);
    EXPECT_EQ(counter.countOf(PeerKey(QHostAddress(QStringLiteral("2001:db8:1:2::1")))), 0);
}

// When the pool is full and no peer would hold more than the newcomer's, and every socket that
// has shown bytes is within its grace, a socket that has sent nothing for a fifth of the grace
// gives way first, the one silent longest; a silent socket whose first bytes have come since it was admitted
// (its thread has not read them yet) is looked at again and counts as partly shown, unless they begin no
// protocol. Without a silent one, the socket in the pool longest whose first record is partly shown gives
// way; when every socket's handshake is under way within its grace, the newcomer is refused and every socket
// keeps its place.
TEST(UndecidedSocketShareTest, ASilentSocketGivesWayFirstThenAPartlyShownOneAndAHandshakeNot)
{
    using Progress = UndecidedSocketCounter::Progress;
    constexpr int Refused = -1;
    struct Case
    {
        const char *name;
        // The four places, admitted in this order at these stages.
        std::array<Progress, 4> admittedAt;
        // Places advanced afterwards, in this order.
        std::vector<std::pair<int, Progress>> advanced;
        // Places whose first bytes come after their admission, and those bytes.
        std::vector<std::pair<int, QByteArray>> laterBytes;
        int givesWay;
    };
    const Progress S = Progress::Silent;
    const Progress P = Progress::PartlyShown;
    const Progress H = Progress::Handshake;
    const std::vector<Case> cases = {
        {"one at each stage: the silent one", {H, P, P, S}, {}, {}, 3},
        {"all silent: the one silent longest", {S, S, S, S}, {}, {}, 0},
        {"two silent: the one silent longest", {P, S, H, S}, {}, {}, 1},
        {"silent ones that showed bytes or began a handshake since stay", {S, S, S, S}, {{0, P}, {1, H}}, {},
            2},
        {"a silent one whose first byte has come since stays", {S, S, P, S}, {}, {{0, "\x16"}}, 1},
        {"a silent one whose first bytes since are junk still gives way", {S, S, P, S}, {}, {{0, "JUNKJUNK"}},
            0},
        {"a silent one whose first byte since begins no protocol still gives way", {S, S, P, S}, {},
            {{0, "Z"}}, 0},
        {"no silent one: the partly shown one in the pool longest", {H, P, P, H}, {}, {}, 1},
        {"every silent one's first byte has come since: the one in the pool longest, whenever it showed its "
         "bytes",
            {S, P, S, H}, {}, {{0, "\x16"}, {2, "GET"}}, 0},
        {"handshakes only, each within its grace: the newcomer is refused", {H, H, H, H}, {}, {}, Refused},
        {"a socket in its handshake does not fall back to silent", {H, H, H, H}, {{0, S}, {1, P}}, {},
            Refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 0;
        UndecidedSocketCounter counter(4, 4, UndecidedShareTestGraceMillis, [&now] { return now; });
        std::vector<UndecidedShareTestPlace> places(4);
        std::vector<int> gaveWay(4, 0);
        // Each place's accepted connection is one end of a pair; the test writes at the other.
        std::vector<std::array<int, 2>> pairs(4);
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pairs[size_t(i)].data()), 0);
            ASSERT_EQ(counter.tryAdmit(QHostAddress(QStringLiteral("192.0.2.%1").arg(i + 1)),
                          &places[size_t(i)], c.admittedAt[size_t(i)], pairs[size_t(i)][0]),
                UndecidedShareTestAdmission::Admitted);
            ASSERT_TRUE(counter.watchEviction(*places[size_t(i)], [&gaveWay, i] { ++gaveWay[size_t(i)]; }));
        }
        for (const auto &[place, progress] : c.advanced)
            counter.advance(*places[size_t(place)], progress);
        for (const auto &[place, bytes] : c.laterBytes) {
            ASSERT_EQ(
                ::write(pairs[size_t(place)][1], bytes.constData(), size_t(bytes.size())), bytes.size());
        }

        // Past the short grace of a silent socket, within that of one that has shown bytes.
        now = UndecidedShareTestGraceMillis / 2;
        UndecidedShareTestPlace newcomer;
        EXPECT_EQ(counter.tryAdmit(QHostAddress(QStringLiteral("198.51.100.1")), &newcomer),
            c.givesWay == Refused ? UndecidedShareTestAdmission::OverAllLimit
                                  : UndecidedShareTestAdmission::Admitted);
        std::vector<int> expected(4, 0);
        if (c.givesWay != Refused)
            expected[size_t(c.givesWay)] = 1;
        EXPECT_EQ(gaveWay, expected);
        EXPECT_EQ(counter.count(), 4);
        EXPECT_EQ(counter.evictions(), c.givesWay == Refused ? 0 : 1);
        // The one that gave way cannot be handed over; the others can.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(counter.settle(*places[size_t(i)]), i != c.givesWay) << i;
        EXPECT_EQ(counter.count(), c.givesWay == Refused ? 0 : 1);
        for (const auto &pair : pairs) {
            ::close(pair[0]);
            ::close(pair[1]);
        }
    }

    // A peer that holds more than the newcomer's would (two of a share of two) still gives way
    // its oldest, whatever its progress.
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
    expected[0] = 1;
    EXPECT_EQ(gaveWay, expected);
}

// Four sockets of four peers fill the pool, as their detection leaves them: one has sent one
// byte that may begin a protocol (0x16), one a byte that begins none ("Z", come after its
// admission and not read yet: its thread closes it once it reads it), one a complete
// ClientHello, and one nothing. Honest logins of other peers, each at once in its handshake,
// take their places in turn: a silent socket and junk at any time, or a socket that has shown
// bytes once its grace is over, the one stalled longest first; then a socket that has shown
// bytes within its grace; a handshake past its grace last; then nobody.
TEST(UndecidedSocketShareTest, TheSocketStalledLongestGivesWayFirstAndAHandshakeLast)
{
    using Progress = UndecidedSocketCounter::Progress;
    enum Socket { OneByte, JunkByte, ClientHello, Silent, Refused };
    struct Case
    {
        const char *name;
        // When the ClientHello completed, and when the logins come.
        qint64 clientHelloAt;
        qint64 loginsAt;
        std::vector<Socket> givesWay;
    };
    const std::vector<Case> cases = {
        {"within the grace: junk and the silent one, then the byte", 2, 500,
            {JunkByte, Silent, OneByte, Refused}},
        {"past the grace: the one stalled longest first, the handshake last", 2, 1500,
            {OneByte, JunkByte, Silent, ClientHello, Refused}},
        {"past the grace of the byte, within that of the later handshake", 600, 1200,
            {OneByte, JunkByte, Silent, Refused}},
    };
    const QByteArray clientHello = QByteArray::fromHex("160301000501000001"
                                                       "00");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 0;
        UndecidedSocketCounter counter(4, 4, UndecidedShareTestGraceMillis, [&now] { return now; });
        std::vector<UndecidedShareTestPlace> places(4);
        std::vector<Socket> gaveWay;
        std::vector<std::array<int, 2>> pairs(4);
        // Admitted one a millisecond, in the order of the enumeration.
        for (int i = OneByte; i <= Silent; ++i) {
            now = i;
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pairs[size_t(i)].data()), 0);
            const bool shownAtAccept = i == OneByte;
            if (shownAtAccept) {
                ASSERT_EQ(::write(pairs[size_t(i)][1], "\x16", 1), 1);
            }
            ASSERT_EQ(
                counter.tryAdmit(QHostAddress(QStringLiteral("192.0.2.%1").arg(i + 1)), &places[size_t(i)],
                    shownAtAccept ? Progress::PartlyShown : Progress::Silent, pairs[size_t(i)][0]),
                UndecidedShareTestAdmission::Admitted);
            ASSERT_TRUE(counter.watchEviction(
                *places[size_t(i)], [&gaveWay, i] { gaveWay.push_back(static_cast<Socket>(i)); }));
        }
        ASSERT_EQ(::write(pairs[JunkByte][1], "Z", 1), 1);
        now = c.clientHelloAt;
        ASSERT_EQ(::write(pairs[ClientHello][1], clientHello.constData(), size_t(clientHello.size())),
            clientHello.size());
        counter.advance(*places[ClientHello], Progress::PartlyShown);
        counter.advance(*places[ClientHello], Progress::Handshake);

        now = c.loginsAt;
        std::vector<UndecidedShareTestPlace> logins;
        for (size_t login = 0; login < c.givesWay.size(); ++login) {
            UndecidedShareTestPlace place;
            const UndecidedShareTestAdmission admission
                = counter.tryAdmit(QHostAddress(QStringLiteral("198.51.100.%1").arg(login + 1)), &place);
            if (admission != UndecidedShareTestAdmission::Admitted) {
                EXPECT_EQ(admission, UndecidedShareTestAdmission::OverAllLimit);
                gaveWay.push_back(Refused);
                break;
            }
            counter.advance(*place, Progress::Handshake);
            logins.push_back(place);
        }
        EXPECT_EQ(gaveWay, c.givesWay);
        EXPECT_EQ(counter.count(), 4);
        for (const auto &pair : pairs) {
            ::close(pair[0]);
            ::close(pair[1]);
        }
    }
}
