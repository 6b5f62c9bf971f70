#include "ChatHistoryClearedEngineEvent.h"
#include "Engine.h"
#include "EngineEvent.h"
#include "EngineEventType.h"
#include "RoomEngine.h"
#include "TextMessage.h"
#include "TextMessageDeletedEngineEvent.h"
#include "TextMessageEngine.h"
#include "TimeRange.h"
#include "core/Response.h"
#include "core/ResponseError.h"
#include "handlers/room/ClearChatHistoryRequestHandler.h"
#include "room/ClearChatHistoryRequest.h"
#include "room/DeleteRoomRequest.h"
#include "support/FrameTestClient.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "support/StallWatch.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "text_message/delete/DeleteTextMessageRequest.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace csp = client_server_protocol;
using csp::NetworkMessageType;
using network_message_processor_impl::ClearChatHistoryRequestHandler;

// Users 1 and 2 are members of room 10. Records the ids of deleted messages in the order of
// their announcements, the number of chat-history clearings announced, and the commits.
class LargeDeletionBoundsTest : public ::testing::Test
{
protected:
    static constexpr qint64 Room = 10;
    // Large enough that deleting a discussion of this size in one turn stalls the main thread
    // for seconds in a sanitizer build.
    static constexpr int ManyMessages = 10000;

    void SetUp() override
    {
        m_server = std::make_unique<processor_test::ProcessorTestServer>(m_folder.path());
        m_server->createUser(1);
        m_server->createUser(2);
        m_server->createRoom(Room, {1, 2});
        m_server->finishTurn();
        Engine *engine = m_server->engine();
        QObject::connect(engine, &Engine::engineEvent, engine, [this](const EngineEvent &event) {
            if (event.type() == EngineEventType::TextMessageDeletedEngineEvent)
                m_deletedIds.append(static_cast<const TextMessageDeletedEngineEvent &>(event)
                                        .deletedTextMessage()
                                        .textMessageId());
            else if (event.type() == EngineEventType::ChatHistoryClearedEngineEvent)
                ++m_clearedEvents;
            else if (event.type() == EngineEventType::RoomDeletedEngineEvent)
                m_clearedEventsBeforeRoomDeleted = m_clearedEvents;
        });
        QObject::connect(engine, &Engine::transactionOutcome, engine, [this] { ++m_commits; });
    }

    void TearDown() override { m_server.reset(); }

    TextMessageEngine *messages() const { return m_server->engine()->textMessageEngine(); }

    // Stores as many messages of the user under the parent (0: top-level) at once, created at the
    // time given; their ids in ascending order.
    QList<qint64> addMessages(int count, qint64 userId, qint64 parentId, qint64 createdUtcMillis)
    {
        QList<TextMessage> created;
        QList<qint64> ids;
        for (int i = 0; i < count; ++i) {
            ids.append(messages()->nextTextMessageId());
            created.append(TextMessage(ids.last(), userId, Room, parentId, TextMessageType::Regular,
                TextMarkupType::TextPlain, QStringLiteral("m"), TextMessageProperties(), createdUtcMillis,
                createdUtcMillis));
        }
        messages()->createOrUpdateTextMessages(TextMessageSet(created));
        return ids;
    }

    qsizetype storedInRoom() const
    {
        return m_server->engine()->textMessageEngine()->textMessageIdToLastModifiedMapByRoomId(Room).size();
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<processor_test::ProcessorTestServer> m_server;
    QList<qint64> m_deletedIds;
    int m_clearedEvents = 0;
    int m_clearedEventsBeforeRoomDeleted = -1;
    int m_commits = 0;
};

// Over TLS: deleting a message with a discussion of many thousands of comments (and a chain
// under one of them) deletes and announces every one, comments first, the message last, in
// turns that leave the main thread free between them; another member's pings are answered
// meanwhile, and the answer comes once the message itself is gone.
TEST_F(LargeDeletionBoundsTest, AHugeDiscussionIsDeletedOverManyTurns)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 root = m_server->createTextMessage(1, Room, QStringLiteral("root"));
    QList<qint64> expectedOrder = addMessages(ManyMessages, 2, root, now);
    expectedOrder.prepend(addMessages(1, 1, expectedOrder.first(), now).first());
    expectedOrder.append(root);
    const qint64 other = m_server->createTextMessage(2, Room, QStringLiteral("stays"));
    m_server->finishTurn();

    processor_test::FrameTestClient deleter(m_server.get());
    deleter.bindTo(m_server->createSession(1));
    processor_test::FrameTestClient pinger(m_server.get());
    pinger.bindTo(m_server->createSession(2));
    for (processor_test::FrameTestClient *client : {&deleter, &pinger}) {
        client->sync();
        client->clearReceived();
    }
    m_commits = 0;
    processor_test::StallWatch watch;
    watch.start();
    deleter.send(csp::DeleteTextMessageRequest(7, root));
    const auto answered
        = [&deleter] { return !deleter.receivedOf(NetworkMessageType::DeleteTextMessageResponse).isEmpty(); };
    QElapsedTimer clock;
    clock.start();
    qint64 longestPing = 0;
    while (!answered()) {
        QElapsedTimer ping;
        ping.start();
        pinger.sync();
        longestPing = std::max(longestPing, ping.elapsed());
        ASSERT_LT(clock.elapsed(), 120000) << "no answer to the deletion";
    }
    watch.stop();
    const auto responses = deleter.receivedOf(NetworkMessageType::DeleteTextMessageResponse);
    EXPECT_FALSE(static_cast<const csp::Response &>(*responses.first()).error().isError());
    // The answer follows the last deletion: nothing of the discussion is left when it comes.
    EXPECT_EQ(m_deletedIds, expectedOrder);
    m_server->finishTurn();
    EXPECT_EQ(storedInRoom(), 1);
    EXPECT_FALSE(messages()->textMessageByTextMessageId(other).isNull());
    EXPECT_GT(m_commits, 1) << "deleted in a single turn";
    // Generous for a loaded machine and a sanitizer build; deleting it all in one turn took seconds.
    EXPECT_LT(watch.longestStall(), 1000) << "longest ping " << longestPing << " ms, commits " << m_commits;

    pinger.sync();
    EXPECT_EQ(pinger.receivedOf(NetworkMessageType::TextMessageDeletedEvent).size(), expectedOrder.size());
}

// Clearing a long history goes over many turns, each announced by its own clearing event; it
// takes every top-level message of the range with its discussion, and nothing beyond the range.
TEST_F(LargeDeletionBoundsTest, ALongHistoryIsClearedOverManyTurns)
{
    struct NoClearingDelay
    {
        NoClearingDelay() { ClearChatHistoryRequestHandler::setClearingDelayInMillis(0); }
        ~NoClearingDelay()
        {
            ClearChatHistoryRequestHandler::setClearingDelayInMillis(
                ClearChatHistoryRequestHandler::DefaultClearingDelayInMillis);
        }
    } const noClearingDelay;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QList<qint64> topLevel = addMessages(ManyMessages, 1, 0, now);
    addMessages(100, 2, topLevel.first(), now);
    addMessages(100, 2, topLevel.last(), now);
    // A message of the future lies past the range and stays.
    const qint64 later = addMessages(1, 2, 0, now + 3600 * 1000).first();
    m_server->finishTurn();
    ASSERT_EQ(storedInRoom(), ManyMessages + 201);
    m_commits = 0;
    processor_test::HandlerRunner runner(m_server->processor());
    processor_test::StallWatch watch;
    watch.start();
    const auto response
        = runner.run(csp::ClearChatHistoryRequest(3, Room, TimeRange(0, now + 1)), 1, QByteArray());
    ASSERT_NE(response, nullptr);
    EXPECT_FALSE(response->error().isError());
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return storedInRoom() == 1; }, 120000))
        << storedInRoom() << " messages left";
    m_server->finishTurn();
    watch.stop();

    EXPECT_FALSE(messages()->textMessageByTextMessageId(later).isNull());
    EXPECT_GT(m_clearedEvents, 1);
    EXPECT_GT(m_commits, 1) << "cleared in a single turn";
    EXPECT_LT(watch.longestStall(), 1000) << "clearing events " << m_clearedEvents;
}

// Over TLS: deleting a room with a long history clears its messages over many turns first,
// each part announced as a cleared history, and then deletes the room with the rest; the
// answer comes once the room is gone.
TEST_F(LargeDeletionBoundsTest, ARoomWithALongHistoryIsDeletedOverManyTurns)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QList<qint64> topLevel = addMessages(ManyMessages, 1, 0, now);
    addMessages(100, 2, topLevel.first(), now);
    m_server->finishTurn();
    m_server->createUser(3, true);
    m_server->finishTurn();
    processor_test::FrameTestClient administrator(m_server.get());
    administrator.bindTo(m_server->createSession(3));
    administrator.sync();
    administrator.clearReceived();
    m_commits = 0;

    processor_test::StallWatch watch;
    watch.start();
    administrator.send(csp::DeleteRoomRequest(8, Room));
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&administrator] {
            return !administrator.receivedOf(NetworkMessageType::DeleteRoomResponse).isEmpty();
        },
        120000));
    watch.stop();

    const auto responses = administrator.receivedOf(NetworkMessageType::DeleteRoomResponse);
    EXPECT_FALSE(static_cast<const csp::Response &>(*responses.first()).error().isError());
    EXPECT_TRUE(m_server->engine()->roomEngine()->roomByRoomId(Room).isNull());
    m_server->finishTurn();
    EXPECT_EQ(storedInRoom(), 0);
    EXPECT_GT(m_clearedEventsBeforeRoomDeleted, 1);
    EXPECT_EQ(m_clearedEvents, m_clearedEventsBeforeRoomDeleted) << "cleared after the room was deleted";
    EXPECT_GT(m_commits, 1) << "deleted in a single turn";
    EXPECT_LT(watch.longestStall(), 1000) << "clearing events " << m_clearedEvents;
}

} // namespace
