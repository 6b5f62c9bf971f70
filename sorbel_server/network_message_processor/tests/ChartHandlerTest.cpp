#include "UsersToRoomsChart.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "test_support/TemporaryFolder.h"
#include "user_to_room_relation/UsersToRoomsChartRequest.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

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

} // namespace
