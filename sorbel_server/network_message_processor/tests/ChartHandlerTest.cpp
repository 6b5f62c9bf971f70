#include "TcpConnection.h"
#include "TcpOutgoingMessage.h"
#include "UsersToRoomsChart.h"
#include "handlers/history_sync/UsersToRoomsChartRequestHandler.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "serialization/DataFrame.h"
#include "support/FrameTestClient.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"
#include "user_to_room_relation/UsersToRoomsChartRequest.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace csp = client_server_protocol;

// The chart request through its handler and task: users 1 and 2 share room 10.
TEST(ChartHandlerTest, WholeChartForAnOldChecksumAndNullForTheCurrentOne)
{
    test_support::TemporaryFolder folder;
    processor_test::ProcessorTestServer server(folder.path());
    server.createUser(1);
    server.createUser(2);
    server.createRoom(10, {1, 2});
    server.finishTurn();
    processor_test::HandlerRunner runner(server.processor());

    const auto first = runner.run(csp::UsersToRoomsChartRequest(3, QByteArray()), 1, QByteArray());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->requestId(), 3);
    const UsersToRoomsChart chart = static_cast<const csp::UsersToRoomsChartResponse *>(first.get())->chart();
    ASSERT_FALSE(chart.isNull());
    EXPECT_EQ(chart.targetUserId(), 1);
    EXPECT_EQ(chart.roomIdToLastModifiedPairs().keys(), QList<qint64> {10});
    EXPECT_EQ(chart.userIdToLastModifiedPairs().keys(), (QList<qint64> {1, 2}));

    const auto again = runner.run(csp::UsersToRoomsChartRequest(4, chart.checksum()), 1, QByteArray());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->requestId(), 4);
    EXPECT_TRUE(static_cast<const csp::UsersToRoomsChartResponse *>(again.get())->chart().isNull());
}

// The chart answer of a frame client, once it has come.
QSharedPointer<csp::UsersToRoomsChartResponse> askChart(
    processor_test::FrameTestClient *client, qint32 requestId, const QByteArray &checksum)
{
    client->clearReceived();
    client->send(csp::UsersToRoomsChartRequest(requestId, checksum));
    if (!test_support::runEventLoopUntil(
            [&] { return !client->receivedOf(csp::NetworkMessageType::UsersToRoomsChartResponse).isEmpty(); },
            60000)) {
        return nullptr;
    }
    return client->receivedOf(csp::NetworkMessageType::UsersToRoomsChartResponse)
        .first()
        .staticCast<csp::UsersToRoomsChartResponse>();
}

// A chart whose frame its client could not read is answered with the error response (the null
// chart and the error) and one log line with the size and the bound; the connection stays and answers
// the next request. A client that takes compression is judged by the compressed frame it gets.
TEST(ChartHandlerTest, ChartPastTheFrameLimitIsRefusedAndTheConnectionServesOn)
{
    using network_message_processor_impl::UsersToRoomsChartRequestHandler;
    const auto restoreBound = qScopeGuard(
        [] { UsersToRoomsChartRequestHandler::setMaxFramePayloadSize(DataFrame::DefaultMaxDataLength); });
    test_support::TemporaryFolder folder;
    processor_test::ProcessorTestServer server(folder.path());
    QList<qint64> members;
    for (qint64 userId = 1; userId <= 200; ++userId) {
        server.createUser(userId);
        members.append(userId);
    }
    server.createRoom(10, members);
    server.finishTurn();

    processor_test::FrameTestClient plain(&server);
    plain.bindTo(server.createSession(1));
    processor_test::FrameTestClient compressing(&server);
    compressing.send(csp::HandshakeRequest(
        1, 21, HostPort(), {qint16(csp::NetworkMessageType::NetworkMessageWithCompressedArgsDataMark)}));
    ASSERT_TRUE(compressing.waitForReceived(1));
    compressing.bindTo(server.createSession(1));
    ASSERT_NE(compressing.connection(), nullptr);
    ASSERT_EQ(compressing.connection()->compression(), TcpOutgoingMessage::Compression::Allowed);

    // The chart as it goes out within the limit.
    const auto whole = askChart(&plain, 2, QByteArray());
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(whole->chart().userIdToLastModifiedPairs().size(), 200);
    // The payload of the frame of the chart's answer to a request, in a client's form (the
    // request id is part of what is compressed).
    const auto payloadOf = [&whole](qint32 requestId, TcpOutgoingMessage::Compression compression) {
        const TcpOutgoingMessagePointer outgoing
            = TcpOutgoingMessage::copyOf(csp::UsersToRoomsChartResponse(requestId, whole->chart()));
        return qint64(outgoing->frame(compression).size() - DataFrame::HeaderLength);
    };
    ASSERT_LT(payloadOf(2, TcpOutgoingMessage::Compression::Allowed),
        payloadOf(2, TcpOutgoingMessage::Compression::NotAllowed));

    struct Case
    {
        const char *name;
        processor_test::FrameTestClient *client;
        TcpOutgoingMessage::Compression compression;
        // The bound past the answer's payload.
        qint64 room;
    };
    const Case cases[] = {
        {"plain at the limit", &plain, TcpOutgoingMessage::Compression::NotAllowed, 0},
        {"plain one byte past", &plain, TcpOutgoingMessage::Compression::NotAllowed, -1},
        {"compressed at the limit", &compressing, TcpOutgoingMessage::Compression::Allowed, 0},
        {"compressed one byte past", &compressing, TcpOutgoingMessage::Compression::Allowed, -1},
    };
    qint32 requestId = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 bound = payloadOf(++requestId, c.compression) + c.room;
        const bool isSent = c.room >= 0;
        UsersToRoomsChartRequestHandler::setMaxFramePayloadSize(bound);
        test_support::LogCapture log;
        const auto answer = askChart(c.client, requestId, QByteArray());
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->requestId(), requestId);
        EXPECT_EQ(answer->chart().isNull(), !isSent);
        // A refusal is told apart from "your copy is current".
        EXPECT_EQ(answer->error().isError(), !isSent);
        const QList<test_support::CapturedLogLine> refusals
            = log.linesContaining(QStringLiteral("UsersToRoomsChart not sent: its frame payload of"));
        ASSERT_EQ(refusals.size(), isSent ? 0 : 1);
        if (!isSent) {
            EXPECT_TRUE(refusals.first().text.contains(
                QStringLiteral("passes the frame limit of %1 bytes").arg(bound)))
                << refusals.first().text.toStdString();
        }
        // The connection stays and answers what its client asks next.
        const auto next = askChart(c.client, ++requestId, whole->chart().checksum());
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->requestId(), requestId);
        EXPECT_TRUE(next->chart().isNull());
        EXPECT_NE(c.client->connection(), nullptr);
    }
}

// A member of a room too large for his client's chart is refused before anything of the chart is
// gathered or built, from the room's member count, with an error he can tell from "your copy is
// current"; the bound is the 64 MiB a client inflates (lowered here, so that a few thousand members
// pass it). The HTTP side, which inflates nothing, still gets the whole chart.
TEST(ChartHandlerTest, AChartPastWhatTheClientInflatesIsRefusedBeforeItIsBuilt)
{
    using network_message_processor_impl::UsersToRoomsChartRequestHandler;
    EXPECT_EQ(UsersToRoomsChartRequestHandler::maxInflatedSize(), 64 * 1024 * 1024);
    const qint64 productionBound = UsersToRoomsChartRequestHandler::maxInflatedSize();
    const auto restoreBound = qScopeGuard(
        [productionBound] { UsersToRoomsChartRequestHandler::setMaxInflatedSize(productionBound); });
    test_support::TemporaryFolder folder;
    processor_test::ProcessorTestServer server(folder.path());
    constexpr int MemberCount = 3000;
    QList<qint64> members;
    for (qint64 userId = 1; userId <= MemberCount; ++userId) {
        server.createUser(userId);
        members.append(userId);
    }
    server.createRoom(10, members);
    server.finishTurn();
    processor_test::FrameTestClient client(&server);
    client.send(csp::HandshakeRequest(
        1, 21, HostPort(), {qint16(csp::NetworkMessageType::NetworkMessageWithCompressedArgsDataMark)}));
    ASSERT_TRUE(client.waitForReceived(1));
    client.bindTo(server.createSession(1));

    // The memberships and their users alone take more than the bound.
    const qint64 bound = UsersToRoomsChartRequestHandler::leastChartArgsSize(MemberCount, MemberCount) - 1;
    ASSERT_GT(bound, 0);
    UsersToRoomsChartRequestHandler::setMaxInflatedSize(bound);
    test_support::LogCapture log;
    const auto answer = askChart(&client, 7, QByteArray());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->requestId(), 7);
    EXPECT_TRUE(answer->chart().isNull());
    ASSERT_TRUE(answer->error().isError()) << "a refusal that reads as a current copy";
    EXPECT_TRUE(answer->error().errorText().startsWith(QStringLiteral("UsersToRoomsChart too large")))
        << answer->error().errorText().toStdString();
    EXPECT_EQ(log.linesContaining(QStringLiteral("UsersToRoomsChart refused before it was built")).size(), 1);
    EXPECT_TRUE(log.linesContaining(QStringLiteral("UsersToRoomsChart not sent")).isEmpty())
        << "the chart was built before it was refused";

    processor_test::HandlerRunner runner(server.processor());
    const auto overHttp = runner.run(csp::UsersToRoomsChartRequest(8, QByteArray()), 1, QByteArray(), 120000);
    ASSERT_NE(overHttp, nullptr);
    EXPECT_FALSE(overHttp->error().isError());
    EXPECT_EQ(static_cast<const csp::UsersToRoomsChartResponse &>(*overHttp)
                  .chart()
                  .userIdToLastModifiedPairs()
                  .size(),
        MemberCount);
}

} // namespace
