// A message that reserves nothing (a keep-alive ping) of a connection whose own answer is being
// built, while other peers hold the server's bound: it goes on when all the connection holds is
// the reservations of its own messages, and waits as before when it holds anything else.

#include "ServerErrorEvent.h"
#include "TcpAnswerBuild.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionTestSupport.h"
#include "TcpTestOutputRoomWaiter.h"
#include "core/NetworkMessageType.h"
#include "diagnostics/ServerHealthRequest.h"
#include "diagnostics/TcpPingRequest.h"
#include "impl/TcpOutputHolding.h"
#include "impl/TcpOutputLedger.h"
#include "test_support/EventLoopWaiter.h"

#include <QHostAddress>
#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::ServerErrorEvent;
using client_server_protocol::ServerHealthRequest;
using client_server_protocol::TcpPingRequest;
using tcp_connection_impl::TcpOutputHolding;
using tcp_connection_impl::TcpOutputLedger;
using Reservation = TcpOutputHolding::Reservation;
using Part = TcpOutputHolding::Part;

// What the connection holds beside the answer page being built for it, and what ends that.
struct LightMessageCase
{
    const char *name;
    std::function<void(TcpOutputHolding &, QObject *)> holdMore;
    Reservation asked;
    // Whether the message goes on at once, past the server's bound.
    bool goesOn;
    // Ends what holdMore held.
    std::function<void(TcpOutputHolding &)> release;
};

void PrintTo(const LightMessageCase &lightCase, std::ostream *out)
{
    *out << lightCase.name;
}

class TcpOutputLedgerLightMessageTest : public testing::TestWithParam<LightMessageCase>
{
};

TEST_P(TcpOutputLedgerLightMessageTest, GoesPastTheServersBoundOnlyWhileItsConnectionHoldsNoOutput)
{
    const LightMessageCase &lightCase = GetParam();
    // Peers and accounts unbounded; the server 1000; a page reserves 400; a connection 1000.
    auto ledger
        = std::make_shared<TcpOutputLedger>(TcpOutputLedger::Bounds {1 << 30, 1 << 30, 1000, 400, 1000});
    const PeerKey own(QHostAddress(QStringLiteral("192.0.2.1")));
    const PeerKey other(QHostAddress(QStringLiteral("192.0.2.2")));
    TcpOutputHolding holding(ledger, own);
    TcpTestOutputRoomWaiter receiver;
    TcpTestOutputRoomWaiter setUp;
    // Its page is being built (the request processed, the build counting one reservation) ...
    holding.answerBuildStarted();
    // ... while another peer's unread output holds the server past its bound.
    TcpOutputHolding hog(ledger, other);
    hog.report(Part::Unwritten, 5000);
    ASSERT_NO_FATAL_FAILURE(lightCase.holdMore(holding, &setUp)) << lightCase.name;

    // A failure stops the case here: what went on, or waits, goes back with the holding.
    const bool wentOn = holding.tryHandOn(&receiver, lightCase.asked);
    ASSERT_EQ(wentOn, lightCase.goesOn) << lightCase.name;
    EXPECT_FALSE(holding.hasAllowance()) << lightCase.name;
    EXPECT_EQ(ledger->allowanceCount(), 0) << lightCase.name;
    if (lightCase.goesOn) {
        EXPECT_EQ(ledger->waiterCount(), 0);
        holding.messageProcessed(lightCase.asked);
        lightCase.release(holding);
    } else {
        EXPECT_EQ(ledger->waiterCount(), 1);
        // What held it back goes while its page is still being built (and the server still past
        // its bound): only a message that reserves nothing is woken for that.
        lightCase.release(holding);
        const bool isWoken = lightCase.asked == Reservation::None;
        if (isWoken) {
            ASSERT_TRUE(test_support::runEventLoopUntil([&] { return receiver.wokenCount == 1; }))
                << lightCase.name << ": not woken once it held only its page's reservation";
            ASSERT_TRUE(holding.tryHandOn(&receiver, lightCase.asked)) << lightCase.name;
            holding.messageProcessed(lightCase.asked);
        } else {
            EXPECT_EQ(ledger->waiterCount(), 1) << lightCase.name;
            EXPECT_FALSE(holding.tryHandOn(&receiver, lightCase.asked)) << lightCase.name;
        }
    }
    holding.answerBuildEnded();
    hog.report(Part::Unwritten, 0);
    holding.stopWaiting();
    EXPECT_EQ(ledger->totalLoad(), 0);
}

const auto nothingMore = [](TcpOutputHolding &) {};
const auto holdNothingMore = [](TcpOutputHolding &, QObject *) {};

INSTANTIATE_TEST_SUITE_P(Cases, TcpOutputLedgerLightMessageTest,
    testing::Values(
        LightMessageCase {"ping_beside_its_page", holdNothingMore, Reservation::None, true, nothingMore},
        LightMessageCase {
            "page_request_beside_its_page", holdNothingMore, Reservation::AnswerPage, false, nothingMore},
        LightMessageCase {"ping_beside_unread_output",
            [](TcpOutputHolding &holding, QObject *) { holding.report(Part::Unwritten, 10); },
            Reservation::None, false, [](TcpOutputHolding &holding) { holding.report(Part::Unwritten, 0); }},
        LightMessageCase {"ping_beside_output_held_for_a_commit",
            [](TcpOutputHolding &holding, QObject *) { holding.report(Part::HeldForRelease, 10); },
            Reservation::None, false,
            [](TcpOutputHolding &holding) { holding.report(Part::HeldForRelease, 0); }},
        LightMessageCase {"ping_beside_socket_copies",
            [](TcpOutputHolding &holding, QObject *) { holding.report(Part::SocketCopies, 10); },
            Reservation::None, false,
            [](TcpOutputHolding &holding) { holding.report(Part::SocketCopies, 0); }},
        LightMessageCase {"ping_beside_another_ping",
            [](TcpOutputHolding &holding, QObject *setUp) {
                ASSERT_TRUE(holding.tryHandOn(setUp, Reservation::None)) << "the first ping";
            },
            Reservation::None, false,
            [](TcpOutputHolding &holding) { holding.messageProcessed(Reservation::None); }},
        LightMessageCase {"ping_beside_an_event_on_its_way",
            [](TcpOutputHolding &holding, QObject *) {
                // Queued before the build began: made already, it reserves nothing.
                holding.answerBuildEnded();
                holding.outputQueued();
                holding.answerBuildStarted();
            },
            Reservation::None, false, [](TcpOutputHolding &holding) { holding.outputTaken(0); }},
        // What it is sent while its page is built counts under the page's reservation.
        LightMessageCase {"ping_beside_an_answer_under_its_pages_reservation",
            [](TcpOutputHolding &holding, QObject *) { holding.outputQueued(); }, Reservation::None, true,
            [](TcpOutputHolding &holding) { holding.outputTaken(0); }},
        LightMessageCase {"ping_past_its_own_bound",
            [](TcpOutputHolding &holding, QObject *) {
                holding.answerBuildStarted();
                holding.answerBuildStarted();
            },
            Reservation::None, false,
            [](TcpOutputHolding &holding) {
                holding.answerBuildEnded();
                holding.answerBuildEnded();
            }}),
    [](const testing::TestParamInfo<LightMessageCase> &info) { return std::string(info.param.name); });

// A client whose peer reads everything asks for an answer that takes long to build, then pings,
// while a client that never reads holds the server past its bound: the ping is answered before
// the page.
TEST(TcpOutputLedgerLightMessageSocketTest, APingIsAnsweredWhileItsConnectionsPageIsBuilt)
{
    TcpConnectionSettings settings = tcpTestSettings();
    settings.maxServerPendingOutputSize = 64 * 1024;
    TcpConnectionPool pool(settings);
    TcpTestReceiver receiver(&pool);
    TcpTestListener listener(&pool, 16 * 1024);
    std::vector<std::unique_ptr<TcpAnswerBuild>> builds;
    QList<TcpConnection *> created;
    QObject::connect(&pool, &TcpConnectionPool::connectionCreated, &pool,
        [&](TcpConnection *connection) { created.append(connection); });
    receiver.onMessage = [&](const NetworkMessage &message, TcpConnection *connection) {
        if (message.type() == NetworkMessageType::ServerHealthRequest) {
            // Built elsewhere, as a history page is: the build counts until the test ends it.
            builds.push_back(connection->startAnswerBuild());
        }
    };

    TcpTestStalledClient hog(listener.port());
    ASSERT_TRUE(hog.waitConnected());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return created.size() == 1; }));
    TcpConnection *hogConnection = created.first();
    hogConnection->sendToClientWithDeletion(new ServerErrorEvent(QString(2 * 1024 * 1024, QLatin1Char('x'))));
    const TcpOutputLedger &ledger = pool.outputLedger();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return ledger.total() > 2 * 64 * 1024; }))
        << ledger.total() << " held";

    TcpTestClient client(listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return created.size() == 2; }));
    TcpConnection *connection = created.last();
    client.send(ServerHealthRequest(1));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return builds.size() == 1; }));
    client.send(TcpPingRequest(2, 0, 0));
    // Either the ping's answer comes, or the connection waits for output room.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return !client.receivedPayloads().isEmpty() || connection->statistics().isWaitingForOutputRoom.load();
    }));
    ASSERT_EQ(client.receivedPayloads().size(), 1)
        << "the ping waited behind its own page's build while another peer held the server's bound";
    const QByteArray payload = client.receivedPayloads().first();
    EXPECT_EQ(NetworkMessageType::Value(qint16(quint8(payload[0]) | (quint8(payload[1]) << 8))),
        NetworkMessageType::TcpPingResponse);
    EXPECT_EQ(receiver.requestIdsOf(connection), (QList<qint32> {1, 2}));
    EXPECT_FALSE(connection->statistics().isWaitingForOutputRoom.load());

    builds.clear();
    hogConnection->closeAfterPendingOutput();
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return ledger.total() == 0; })) << ledger.total();
}

} // namespace
