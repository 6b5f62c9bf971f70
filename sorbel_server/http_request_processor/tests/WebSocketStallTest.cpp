#include "impl/HttpRequestProcessorImpl.h"
#include "impl/websockets/WebSocketConnection.h"
#include "impl/websockets/WebSocketSendQueue.h"
#include "impl/websockets/WebSocketServer.h"
#include "session/UserSession.h"
#include "support/SilentStreamClient.h"
#include "support/StreamTestServer.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using http_request_processor_impl::WebSocketConnection;
using http_request_processor_impl::WebSocketSendQueue;
using http_request_processor_impl::WebSocketServerSettings;
using stream_test::SilentStreamClient;
using stream_test::streamCookieValue;
using stream_test::StreamTestClient;
using stream_test::StreamTestServer;

namespace {

// Room 10: users 1 and 2. The stall time-out runs on the test's clock, looked at every 10 ms.
class WebSocketStallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<StreamTestServer>(m_folder.path());
        m_server->createUser(1);
        m_server->createUser(2);
        m_server->createRoom(10, {1, 2});
        m_settings.outputStallTimeoutMillis = 60000;
        m_settings.stallCheckIntervalMillis = 10;
        m_settings.keepAliveIntervalMillis = 24 * 3600 * 1000;
        m_settings.clock = [clock = m_clock] { return clock->load(); };
    }

    void applySettings() { m_server->webSocketServer()->setSettings(m_settings); }

    std::unique_ptr<SilentStreamClient> openSilentStream(UserSession *session)
    {
        return m_server->openSilentStream(session);
    }

    WebSocketConnection *streamOfClientPort(quint16 clientPort) const
    {
        return m_server->streamOfClientPort(clientPort);
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<StreamTestServer> m_server;
    std::shared_ptr<std::atomic<qint64>> m_clock = std::make_shared<std::atomic<qint64>>(1000000);
    WebSocketServerSettings m_settings;
};

} // namespace

// The server's own settings, before a test sets its own: a browser that takes nothing for a
// minute is cut off.
TEST_F(WebSocketStallTest, ByDefaultAStreamIsCutOffAfterAMinuteWithoutProgress)
{
    EXPECT_EQ(m_server->webSocketServer()->settings().outputStallTimeoutMillis, 60000);
}

// A browser that reads nothing may leave every byte of its stream in the system's send queue
// and none in the server's buffers: that output waits for it as well, and bytes that the
// queue still takes are no progress; the stream is cut off after the stall time-out. A
// browser that has taken everything stays.
TEST_F(WebSocketStallTest, OutputThatWaitsOnlyInTheSystemsSendQueueStartsTheStallClock)
{
    applySettings();
    auto unread = openSilentStream(m_server->createSession(1));
    const QPointer<WebSocketConnection> stream = streamOfClientPort(unread->localPort());
    ASSERT_FALSE(stream.isNull());
    StreamTestClient reader(m_server->port(), streamCookieValue(m_server->createSession(2)));
    ASSERT_TRUE(reader.waitConnected());
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [this] { return m_server->webSocketServer()->connections().size() == 2; }));

    // Small events, each written through before the next, until the system holds a good part
    // of a window that the browser does not acknowledge.
    const QString text(1000, QLatin1Char('x'));
    int sent = 0;
    const auto systemHeld
        = [&stream] { return WebSocketSendQueue::ofSocket(stream->tcpSocket()).unacknowledgedBytes; };
    for (; sent < 2000 && systemHeld() < 64 * 1024; ++sent) {
        m_server->createTextMessage(1, 10, text);
        ASSERT_TRUE(test_support::runEventLoopUntil([&stream] { return stream->pendingOutputBytes() == 0; }))
            << "the server's buffers keep output: the case is not the one of this test";
    }
    ASSERT_GE(systemHeld(), 64 * 1024);
    ASSERT_TRUE(reader.waitForEvents(2 * sent));

    EXPECT_TRUE(
        test_support::runEventLoopUntil([&stream] { return stream->outputStalledSince() >= 0; }, 5000))
        << "the stall clock never started";
    EXPECT_EQ(stream->pendingOutputBytes(), 0);
    EXPECT_FALSE(stream->isClosing());

    // Later, more events go into the system's send queue, which takes them though the browser
    // takes nothing: that is no progress. The browser's system may still acknowledge a little
    // more as it packs what it holds more tightly, and that is progress; so batches go until
    // one passes with nothing acknowledged, and in each the clock restarts only when the
    // acknowledged total grew.
    const auto acknowledged
        = [&stream] { return WebSocketSendQueue::ofSocket(stream->tcpSocket()).acknowledgedBytes; };
    bool batchWithoutAcknowledgement = false;
    for (int batch = 0; batch < 20 && !batchWithoutAcknowledgement; ++batch) {
        SCOPED_TRACE(batch);
        // The acknowledged total is read around the server's own looks: when it is the same
        // before the first and after the last, every look of the server in between saw it so.
        const quint64 acknowledgedBefore = acknowledged();
        EXPECT_FALSE(stream->closeIfOutputStalled(m_clock->load()));
        const qint64 stalledBefore = stream->outputStalledSince();
        // A clock started again in the batch would show this time.
        *m_clock += 1000;
        const qint64 heldBefore = systemHeld();
        for (int i = 0; i < 20; ++i, ++sent) {
            m_server->createTextMessage(1, 10, text);
            ASSERT_TRUE(
                test_support::runEventLoopUntil([&stream] { return stream->pendingOutputBytes() == 0; }));
        }
        ASSERT_TRUE(reader.waitForEvents(2 * sent));
        EXPECT_FALSE(stream->closeIfOutputStalled(m_clock->load()));
        if (acknowledged() != acknowledgedBefore) {
            continue;
        }
        batchWithoutAcknowledgement = true;
        ASSERT_GT(systemHeld(), heldBefore + 20 * 1000) << "the system's send queue took nothing more";
        EXPECT_EQ(stream->outputStalledSince(), stalledBefore)
            << "bytes handed to the system counted as progress";
    }
    ASSERT_TRUE(batchWithoutAcknowledgement) << "the browser's system acknowledged bytes in every batch";
    const qint64 stalledSince = stream->outputStalledSince();
    ASSERT_GE(stalledSince, 0);

    // Not yet a millisecond before the time-out.
    EXPECT_FALSE(stream->closeIfOutputStalled(stalledSince + 59999));
    *m_clock = stalledSince + 60000;
    EXPECT_TRUE(test_support::runEventLoopUntil([&stream] { return stream.isNull(); }))
        << "the stream of a browser that took nothing for the stall time-out is still open";
    EXPECT_TRUE(test_support::runEventLoopUntil([&unread] { return !unread->isEstablished(); }))
        << "the client's connection stays established: what waited for it was not dropped";
    EXPECT_TRUE(unread->waitDisconnected());
    EXPECT_TRUE(reader.isConnected());
    EXPECT_EQ(m_server->webSocketServer()->connections().size(), 1);
}

// A stream that closes while its browser reads nothing cannot send its close frame: the close
// time-out cuts it off as a rule, and the stall time-out does at the latest.
TEST_F(WebSocketStallTest, AStreamWhoseCloseFrameCannotGoIsCutOffAfterTheStallTimeOut)
{
    m_settings.maxPendingOutputSize = 256 * 1024 * 1024;
    m_settings.maxPendingOutputPerAccount = 1024 * 1024 * 1024;
    m_settings.maxPendingOutputPerPeer = 1024 * 1024 * 1024;
    m_settings.maxPendingOutputForServer = 1024 * 1024 * 1024;
    m_settings.maxStreamsPerAccount = 1;
    // Only the stall time-out may end the close here.
    m_settings.closeTimeoutMillis = 24 * 3600 * 1000;
    applySettings();
    UserSession *member = m_server->createSession(1);
    auto unread = openSilentStream(member);
    const QPointer<WebSocketConnection> stream = streamOfClientPort(unread->localPort());
    ASSERT_FALSE(stream.isNull());

    const QString text(60000, QLatin1Char('x'));
    for (int i = 0; i < 2000 && stream->pendingOutputBytes() < 1024 * 1024; ++i) {
        m_server->createTextMessage(2, 10, text);
    }
    ASSERT_GE(stream->pendingOutputBytes(), 1024 * 1024);

    // The member's next stream closes this one with 1008; its close frame waits behind output.
    const qint64 closedAt = m_clock->load();
    auto next = openSilentStream(member);
    ASSERT_FALSE(stream.isNull());
    ASSERT_TRUE(stream->isClosing());
    // The new stream's own first bytes are taken before the clock moves on: on a loaded machine
    // they may still wait when the stall check looks, and would count as stalled as well.
    const QPointer<WebSocketConnection> nextStream = streamOfClientPort(next->localPort());
    ASSERT_FALSE(nextStream.isNull());
    ASSERT_TRUE(test_support::runEventLoopUntil([&nextStream] {
        return !nextStream.isNull() && nextStream->pendingOutputBytes() == 0
            && nextStream->outputStalledSince() < 0;
    }));
    EXPECT_FALSE(stream->closeIfOutputStalled(closedAt + 59999)) << "cut off before the stall time-out";
    EXPECT_FALSE(stream.isNull());

    *m_clock = closedAt + 60000;
    EXPECT_TRUE(test_support::runEventLoopUntil([&stream] { return stream.isNull(); }))
        << "a closing stream whose browser takes nothing is still held";
    EXPECT_TRUE(test_support::runEventLoopUntil([&unread] { return !unread->isEstablished(); }))
        << "the client's connection stays established: what waited for it was not dropped";
    EXPECT_TRUE(unread->waitDisconnected());
    EXPECT_EQ(m_server->webSocketServer()->connections().size(), 1);
}

// A stream closed at its output limit whose browser takes nothing is cut off at the close
// time-out, and what the system still held for it goes at once: the client's system sees the
// connection end without the client reading.
TEST_F(WebSocketStallTest, AStreamCutOffAtTheCloseTimeOutDropsWhatTheSystemHeldForIt)
{
    m_settings.maxPendingOutputSize = 256 * 1024;
    m_settings.closeTimeoutMillis = 500;
    applySettings();
    auto unread = openSilentStream(m_server->createSession(1));
    const QPointer<WebSocketConnection> stream = streamOfClientPort(unread->localPort());
    ASSERT_FALSE(stream.isNull());

    const QString text(60000, QLatin1Char('x'));
    for (int i = 0; i < 2000 && !stream.isNull() && !stream->isClosing(); ++i) {
        m_server->createTextMessage(2, 10, text);
    }
    ASSERT_TRUE(stream.isNull() || stream->isClosing()) << "the output limit never closed the stream";
    EXPECT_TRUE(test_support::runEventLoopUntil([&stream] { return stream.isNull(); }));
    EXPECT_TRUE(test_support::runEventLoopUntil([&unread] { return !unread->isEstablished(); }))
        << "the client's connection stays established: what waited for it was not dropped";
}
