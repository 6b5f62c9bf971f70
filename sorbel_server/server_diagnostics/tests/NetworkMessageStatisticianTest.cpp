/*
 * Checks the statistician through the lines it logs, which a LogCapture collects. Times are mostly
 * fed straight into addProcessingTime, so the expected figures do not depend on how fast the test
 * runs. Covered are the threshold of the warning, the content and reset of the summary, and the
 * report by timer.
 */
#include "NetworkMessageStatistician.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

using client_server_protocol::NetworkMessageType;

TEST(NetworkMessageStatisticianTest, WarnsFromFiftyOneMilliseconds)
{
    const struct
    {
        qint64 elapsedNanos;
        // Null where no warning may appear. The text holds whole milliseconds with the rest cut
        // off: 1234567890 ns reads 1234.
        const char *warning;
    } cases[] = {
        {0, nullptr},
        {50000000, nullptr},
        {50999999, nullptr},
        {51000000, "51 milliseconds by processing: LoginRequest"},
        {1234567890, "1234 milliseconds by processing: LoginRequest"},
    };
    // One object serves all the cases, so its total for LoginRequest grows: the warning must go by
    // the single message, not by the sum.
    NetworkMessageStatistician statistician(nullptr);
    for (const auto &testCase : cases) {
        // A new capture for each case keeps the warnings of earlier cases out of the count.
        test_support::LogCapture log;
        statistician.addProcessingTime(NetworkMessageType::LoginRequest, testCase.elapsedNanos);
        const auto warnings = log.linesContaining(QStringLiteral("milliseconds by processing:"));
        if (testCase.warning == nullptr) {
            EXPECT_TRUE(warnings.isEmpty()) << testCase.elapsedNanos;
        } else {
            ASSERT_EQ(warnings.size(), 1) << testCase.elapsedNanos;
            EXPECT_EQ(warnings.first().type, QtWarningMsg);
            EXPECT_EQ(warnings.first().text, QString::fromLatin1(testCase.warning));
        }
    }
}

TEST(NetworkMessageStatisticianTest, SummaryListsTheLargestTotalFirstAndStartsAnew)
{
    NetworkMessageStatistician statistician(nullptr);
    EXPECT_EQ(statistician.objectName(), QStringLiteral("NetworkMessageStatistician"));
    statistician.setObjectName(QStringLiteral("[TCP] NetworkMessageStatistician"));
    test_support::LogCapture log;

    statistician.dump();
    // The three times add up to 30400000 ns, shown as 30. Cutting each to milliseconds first would
    // give 10 + 12 + 7 = 29.
    statistician.addProcessingTime(NetworkMessageType::TcpPingRequest, 10000000);
    statistician.addProcessingTime(NetworkMessageType::TcpPingRequest, 12500000);
    statistician.addProcessingTime(NetworkMessageType::TcpPingRequest, 7900000);
    // One message of 40 ms must come before three with 30 ms together: the total decides, not the
    // count.
    statistician.addProcessingTime(NetworkMessageType::LoginRequest, 40000000);
    // Started and finished at once: counted, with a time below the warning.
    statistician.onProcessingStarted();
    statistician.onProcessingFinished(NetworkMessageType::ServerHealthRequest);
    statistician.dump();
    statistician.dump();

    QStringList summaries;
    for (const auto &line : log.linesContaining(QStringLiteral("NetworkMessageStatistician"))) {
        EXPECT_EQ(line.type, QtDebugMsg);
        summaries.append(line.text);
    }
    ASSERT_EQ(summaries.size(), 3);
    EXPECT_EQ(summaries[0], QStringLiteral("[TCP] NetworkMessageStatistician[]"));
    EXPECT_EQ(summaries[1],
        QStringLiteral("[TCP] NetworkMessageStatistician[LoginRequest:1:40, TcpPingRequest:3:30, "
                       "ServerHealthRequest:1:0]"));
    EXPECT_EQ(summaries[2], QStringLiteral("[TCP] NetworkMessageStatistician[]"));
    EXPECT_FALSE(log.contains(QStringLiteral("milliseconds by processing:")));
}

TEST(NetworkMessageStatisticianTest, ReportTimerWritesTheSummary)
{
    test_support::LogCapture log;
    NetworkMessageStatistician statistician(nullptr, 50);
    statistician.setObjectName(QStringLiteral("[UDP] NetworkMessageStatistician"));
    statistician.addProcessingTime(NetworkMessageType::TcpPingRequest, 2000000);
    // The timer can fire only once the event loop runs, so its first report holds the entry added
    // above. An empty summary therefore means that the filled one has been logged already.
    ASSERT_TRUE(test_support::runEventLoopUntil([&log] {
        return log.linesContaining(QStringLiteral("[UDP] NetworkMessageStatistician[]")).size() >= 1;
    }));
    EXPECT_TRUE(
        log.contains(QtDebugMsg, QStringLiteral("[UDP] NetworkMessageStatistician[TcpPingRequest:1:2]")));
}
