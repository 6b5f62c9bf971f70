#include "impl/TcpPeerFaultLog.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionTestSupport.h"
#include "diagnostics/TcpPingRequest.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <gtest/gtest.h>

namespace {

using client_server_protocol::TcpPingRequest;

// A ping frame whose last payload byte is flipped: its checksum no longer fits.
QByteArray faultTestDamagedPing(qint32 requestId)
{
    QByteArray frame = tcpTestFrameOf(TcpPingRequest(requestId, 0, 0));
    frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x55);
    return frame;
}

qsizetype faultTestCount(const test_support::LogCapture &log, const QString &fragment)
{
    return log.linesContaining(fragment).size();
}

// 10,000 damaged frames from one client: only the first ten are logged one by one. Under the
// default fault limit the connection is closed at the hundredth; with the limit out of reach
// the connection goes on and the faults not logged are summed up in one line when it ends.
TEST(TcpPeerFaultLogTest, TenThousandDamagedFramesLogABoundedNumberOfLines)
{
    constexpr int DamagedFrames = 10000;
    const struct
    {
        const char *name;
        int maxPeerFaults;
        bool closedForFaults;
        QString summary;
    } cases[] = {
        {"default limit", TcpConnectionSettings().maxPeerFaults, true, QStringLiteral(": 90 (100 in all)")},
        {"limit out of reach", 1000000, false, QStringLiteral(": 9990 (10000 in all)")},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test_support::LogCapture log;
        TcpConnectionSettings settings = tcpTestSettings();
        settings.maxPeerFaults = testCase.maxPeerFaults;
        {
            TcpConnectionPool pool(settings);
            TcpTestReceiver receiver(&pool);
            TcpTestListener listener(&pool);
            TcpTestClient client(listener.port());
            ASSERT_TRUE(test_support::runEventLoopUntil([&] { return pool.connectionCount() == 1; }));

            QByteArray bytes;
            for (int i = 0; i < DamagedFrames; ++i)
                bytes += faultTestDamagedPing(i);
            client.sendBytes(bytes + tcpTestFrameOf(TcpPingRequest(DamagedFrames, 0, 0)));
            if (testCase.closedForFaults) {
                EXPECT_TRUE(client.waitDisconnected(120000));
                EXPECT_TRUE(test_support::runEventLoopUntil([&] { return pool.connectionCount() == 0; }));
                EXPECT_TRUE(receiver.messages().isEmpty());
                EXPECT_EQ(faultTestCount(log, QStringLiteral("Closing the connection after 100 faults")), 1);
            } else {
                // The good frame behind them is answered.
                ASSERT_TRUE(client.waitForPayloads(1, 120000));
                EXPECT_TRUE(client.isConnected());
                EXPECT_FALSE(log.contains(QStringLiteral("Closing the connection after")));
                client.socket()->disconnectFromHost();
                EXPECT_TRUE(test_support::runEventLoopUntil([&] { return pool.connectionCount() == 0; }));
            }
        }
        EXPECT_EQ(faultTestCount(log, QStringLiteral("Wrong checksum: ")), 10);
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [&] { return faultTestCount(log, QStringLiteral("not logged one by one")) == 1; }));
        EXPECT_TRUE(log.contains(QtCriticalMsg, testCase.summary));
        EXPECT_LE(log.lines().size(), 40);
    }
}

// Past the first lines, the faults are summed up at most once per interval, and the rest when
// the log ends; the limit is reached at its count.
TEST(TcpPeerFaultLogTest, SummarisesOncePerIntervalAndIsExhaustedAtTheLimit)
{
    test_support::LogCapture log;
    {
        tcp_connection_impl::TcpPeerFaultLog faults(2, 50, 6);
        faults.setPeer(QStringLiteral("192.0.2.1"));
        EXPECT_TRUE(faults.admit());
        EXPECT_TRUE(faults.admit());
        QElapsedTimer sinceFirstUnlogged;
        sinceFirstUnlogged.start();
        EXPECT_FALSE(faults.admit());
        EXPECT_FALSE(faults.admit());
        if (!sinceFirstUnlogged.hasExpired(50)) {
            EXPECT_FALSE(log.contains(QStringLiteral("not logged one by one")));
        }
        ASSERT_TRUE(test_support::runEventLoopUntil([&] { return sinceFirstUnlogged.hasExpired(60); }));
        EXPECT_FALSE(faults.isExhausted());
        EXPECT_FALSE(faults.admit());
        EXPECT_TRUE(log.contains(QtCriticalMsg,
            QStringLiteral("Faults in the bytes of peer 192.0.2.1 not logged one by one: 3 (5 in all)")));
        EXPECT_FALSE(faults.admit());
        EXPECT_TRUE(faults.isExhausted());
    }
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("not logged one by one: 1 (6 in all)")));
    EXPECT_EQ(faultTestCount(log, QStringLiteral("not logged one by one")), 2);
}

} // namespace
