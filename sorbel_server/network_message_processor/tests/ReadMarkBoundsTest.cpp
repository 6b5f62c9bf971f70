#include "Engine.h"
#include "EngineEvent.h"
#include "EngineEventType.h"
#include "TcpConnection.h"
#include "TextMessageEngine.h"
#include "TextMessagesUpdatedEngineEvent.h"
#include "core/Response.h"
#include "core/ResponseError.h"
#include "diagnostics/TcpPingRequest.h"
#include "handlers/text_message/SetTextMessagesReadTimestampsRequestHandler.h"
#include "support/FrameTestClient.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "support/TurnWatch.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "text_message/read_timestamps/SetTextMessagesReadTimestampsRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace {

namespace csp = client_server_protocol;
using csp::NetworkMessageType;
using network_message_processor_impl::SetTextMessagesReadTimestampsRequestHandler;

// Users 1 and 2 are members of room 10. Records, per engine event that changed messages, how
// many it changed.
class ReadMarkBoundsTest : public ::testing::Test
{
protected:
    static constexpr qint64 Room = 10;

    void SetUp() override
    {
        m_server = std::make_unique<processor_test::ProcessorTestServer>(m_folder.path());
        m_server->createUser(1);
        m_server->createUser(2);
        m_server->createRoom(Room, {1, 2});
        m_server->finishTurn();
        m_runner = std::make_unique<processor_test::HandlerRunner>(m_server->processor());
        QObject::connect(
            m_server->engine(), &Engine::engineEvent, m_server->engine(), [this](const EngineEvent &event) {
                if (event.type() == EngineEventType::TextMessagesUpdatedEngineEvent)
                    m_updatedCounts.append(
                        static_cast<const TextMessagesUpdatedEngineEvent &>(event).textMessages().size());
            });
    }

    void TearDown() override
    {
        m_runner.reset();
        m_server.reset();
    }

    QList<qint64> createMessages(int count, const QString &text)
    {
        QList<qint64> ids;
        for (int i = 0; i < count; ++i)
            ids.append(m_server->createTextMessage(1, Room, text));
        m_server->finishTurn();
        return ids;
    }

    qint64 readTimeOf(qint64 textMessageId, qint64 userId) const
    {
        return m_server->engine()
            ->textMessageEngine()
            ->textMessageByTextMessageId(textMessageId)
            .properties()
            .m_textMessageReadTimestamps.value(userId, -1);
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<processor_test::ProcessorTestServer> m_server;
    std::unique_ptr<processor_test::HandlerRunner> m_runner;
    QList<qsizetype> m_updatedCounts;
};

// Many small messages are marked a few per engine call, and all are answered as one success;
// marking them again changes nothing and announces nothing.
TEST_F(ReadMarkBoundsTest, ManyMarksAreStoredAFewAtATime)
{
    const QList<qint64> ids = createMessages(250, QStringLiteral("short"));
    auto response = m_runner->run(csp::SetTextMessagesReadTimestampsRequest(1, ids, {}), 2, QByteArray());
    ASSERT_NE(response, nullptr);
    EXPECT_FALSE(response->error().isError());
    EXPECT_EQ(m_updatedCounts,
        QList<qsizetype>(250 / SetTextMessagesReadTimestampsRequestHandler::MaxIdsPerCall,
            SetTextMessagesReadTimestampsRequestHandler::MaxIdsPerCall));
    m_server->finishTurn();
    for (const qint64 id : ids)
        ASSERT_GT(readTimeOf(id, 2), 0) << id;

    m_updatedCounts.clear();
    QList<qint64> sameTimes;
    for (const qint64 id : ids)
        sameTimes.append(readTimeOf(id, 2));
    response = m_runner->run(csp::SetTextMessagesReadTimestampsRequest(2, ids, sameTimes), 2, QByteArray());
    ASSERT_NE(response, nullptr);
    EXPECT_FALSE(response->error().isError());
    EXPECT_TRUE(m_updatedCounts.isEmpty());
}

// Large messages go one per engine call, and one request marks only about a frame of them
// (always its first): the rest is refused with a text that says where the marks stopped.
TEST_F(ReadMarkBoundsTest, OneRequestMarksAboutAFrameOfMessages)
{
    const QString text(1000000, QChar(u'x'));
    const QList<qint64> ids = createMessages(10, text);
    const qint64 messageBytes = SetTextMessagesReadTimestampsRequestHandler::announcementBytes(
        m_server->engine()->textMessageEngine()->textMessageByTextMessageId(ids.first()));
    const qsizetype marked = SetTextMessagesReadTimestampsRequestHandler::MaxBytesPerRequest / messageBytes;
    ASSERT_GT(marked, 1);
    ASSERT_LT(marked, ids.size());

    auto response = m_runner->run(csp::SetTextMessagesReadTimestampsRequest(3, ids, {}), 2, QByteArray());
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->error().errorText(),
        SetTextMessagesReadTimestampsRequestHandler::tooManyBytesText(marked, ids.at(marked)));
    EXPECT_EQ(m_updatedCounts, QList<qsizetype>(marked, 1));
    m_server->finishTurn();
    for (qsizetype i = 0; i < ids.size(); ++i)
        EXPECT_EQ(readTimeOf(ids.at(i), 2) > 0, i < marked) << i;

    // A single message larger than the whole allowance is still marked.
    const QList<qint64> huge = createMessages(1, QString(8000000, QChar(u'y')));
    m_updatedCounts.clear();
    response = m_runner->run(csp::SetTextMessagesReadTimestampsRequest(4, huge, {}), 2, QByteArray());
    ASSERT_NE(response, nullptr);
    EXPECT_FALSE(response->error().isError());
    EXPECT_EQ(m_updatedCounts, QList<qsizetype> {1});
}

// Over TLS: a member marks many large messages as read, one per engine call and one call per
// turn, each turn committed before the next. A request of another member that reaches the main
// thread meanwhile is answered before the next turn, the member's pings keep being answered,
// and a member that reads slowly keeps its connection and gets what was sent.
TEST_F(ReadMarkBoundsTest, OtherMembersStayServedWhileLargeMessagesAreMarked)
{
    m_server->createUser(3);
    m_server->createRoom(11, {1, 2, 3});
    const QString text(512 * 1024, QChar(u'z'));
    QList<qint64> ids;
    for (int i = 0; i < 170; ++i)
        ids.append(m_server->createTextMessage(3, 11, text));
    m_server->finishTurn();

    processor_test::FrameTestClient reader(m_server.get());
    reader.bindTo(m_server->createSession(1));
    processor_test::FrameTestClient pinger(m_server.get());
    pinger.bindTo(m_server->createSession(2));
    processor_test::FrameTestClient slow(m_server.get());
    slow.bindTo(m_server->createSession(3));
    for (processor_test::FrameTestClient *client : {&reader, &pinger, &slow}) {
        client->sync();
        client->clearReceived();
    }

    m_updatedCounts.clear();
    processor_test::TurnWatch watch(m_server->engine(),
        [this] { return std::accumulate(m_updatedCounts.begin(), m_updatedCounts.end(), qint64(0)); });
    // The pinger's ping, as its connection hands it on, once the first turn's mark is in.
    constexpr qint32 PingBetweenTurns = 77;
    watch.setOtherWork([&pinger] {
        emit pinger.connection()->networkMessage(
            csp::TcpPingRequest(PingBetweenTurns, 0, 0), pinger.connection());
    });
    slow.pauseReading();
    reader.send(csp::SetTextMessagesReadTimestampsRequest(5, ids, {}));
    const auto answered = [&reader] {
        return !reader.receivedOf(NetworkMessageType::SetTextMessagesReadTimestampsResponse).isEmpty();
    };
    // Each ping waits (generously) for its answer; the marks must be done within many of them.
    for (int pings = 0; !answered(); ++pings) {
        ASSERT_LT(pings, 10000) << "no answer to the read marks";
        pinger.sync();
    }
    const auto responses = reader.receivedOf(NetworkMessageType::SetTextMessagesReadTimestampsResponse);
    const auto *response = static_cast<const csp::Response *>(responses.first().data());
    EXPECT_TRUE(response->error().errorText().startsWith(QStringLiteral("Too many bytes of text messages")));
    m_server->finishTurn();
    qsizetype marked = 0;
    for (const qint64 id : ids)
        marked += readTimeOf(id, 1) > 0 ? 1 : 0;
    EXPECT_GT(marked, 1);
    EXPECT_LT(marked, 20);
    // One large message per call, one call per turn, each turn committed apart.
    EXPECT_EQ(m_updatedCounts, QList<qsizetype>(marked, 1));
    EXPECT_EQ(watch.slices(), QList<qint64>(marked, 1));
    // The other member's request was answered after the first turn, before the second.
    EXPECT_EQ(watch.progressWhenOtherWorkWasDone(), 1);

    pinger.sync();
    EXPECT_EQ(pinger.receivedOf(NetworkMessageType::TextMessageChangedEvent).size(), marked);
    const auto pings = pinger.receivedOf(NetworkMessageType::TcpPingResponse);
    EXPECT_TRUE(std::any_of(pings.begin(), pings.end(), [](const auto &message) {
        return static_cast<const csp::Response &>(*message).requestId() == PingBetweenTurns;
    })) << "no answer to the ping between the turns";
    slow.resumeReading();
    ASSERT_NE(slow.connection(), nullptr);
    slow.sync();
    EXPECT_EQ(slow.receivedOf(NetworkMessageType::TextMessageChangedEvent).size(), marked);
    EXPECT_NE(slow.connection(), nullptr);
}

} // namespace
