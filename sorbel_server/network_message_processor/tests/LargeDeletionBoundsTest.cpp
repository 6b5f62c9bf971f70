#include "ChatHistoryClearedEngineEvent.h"
#include "Engine.h"
#include "EngineEvent.h"
#include "EngineEventType.h"
#include "RoomEngine.h"
#include "TcpConnection.h"
#include "TextMessage.h"
#include "TextMessageDeletedEngineEvent.h"
#include "TextMessageEngine.h"
#include "TimeRange.h"
#include "core/Response.h"
#include "core/ResponseError.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"
#include "handlers/room/ChatHistoryClearing.h"
#include "handlers/room/ClearChatHistoryRequestHandler.h"
#include "handlers/room/DeleteRoomRequestHandler.h"
#include "handlers/text_message/DeleteTextMessageRequestHandler.h"
#include "room/ClearChatHistoryRequest.h"
#include "room/DeleteRoomRequest.h"
#include "support/FrameTestClient.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "support/TurnWatch.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "text_message/delete/DeleteTextMessageRequest.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace {

namespace csp = client_server_protocol;
using csp::NetworkMessageType;
using network_message_processor_impl::ChatHistoryClearing;
using network_message_processor_impl::ClearChatHistoryRequestHandler;
using network_message_processor_impl::DeleteRoomRequestHandler;
using network_message_processor_impl::DeleteTextMessageRequestHandler;

// Users 1 and 2 are members of room 10. Records the ids of deleted messages in the order of
// their announcements, the number of chat-history clearings announced, and the commits. The
// work is watched on the clock of a TurnWatch, which gives each turn budget for exactly
// CallsPerTurn engine calls, whatever the speed of the machine: a turn's share is then what
// that many calls may do, and a turn with budget left is seen to go on.
class LargeDeletionBoundsTest : public ::testing::Test
{
protected:
    static constexpr qint64 Room = 10;
    // Many times what one engine call may delete.
    static constexpr int ManyMessages = 10000;
    // The engine calls a turn has budget for.
    static constexpr int CallsPerTurn = 3;
    // The figures decided for the handlers, written out so that a change of their constants
    // shows here: the messages one engine call may delete when deleting a discussion, when
    // clearing a history and when deleting a room, and the most a room may still hold when it
    // goes with the rest in one turn.
    static constexpr qsizetype MessageDeletionsPerCall = 200;
    static constexpr qsizetype ClearingDeletionsPerCall = 500;
    static constexpr qsizetype RoomDeletionsPerCall = 500;
    static constexpr qsizetype RoomMessagesAtOnce = 2000;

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

    // A watch whose progress is the number of the room's messages gone since it was made, for
    // a handler with the turn budget given.
    std::unique_ptr<processor_test::TurnWatch> watchRoomMessagesGo(qint64 turnBudgetMillis)
    {
        const qsizetype before = storedInRoom();
        return std::make_unique<processor_test::TurnWatch>(
            m_server->engine(), [this, before] { return qint64(before - storedInRoom()); }, CallsPerTurn,
            turnBudgetMillis);
    }

    static qint64 sumOf(const QList<qint64> &values)
    {
        return std::accumulate(values.begin(), values.end(), 0LL);
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<processor_test::ProcessorTestServer> m_server;
    QList<qint64> m_deletedIds;
    int m_clearedEvents = 0;
    int m_clearedEventsBeforeRoomDeleted = -1;
    int m_commits = 0;
};

// Over TLS: deleting a message with a discussion of many thousands of comments (and a chain
// under one of them) deletes and announces every one, comments first, the message last, over
// many turns of as many engine calls of at most 200 messages as the turn's
// budget allows, each turn committed before the next; a request of another member that reaches the main
// thread meanwhile is answered before the next turn, the member's pings keep being answered, and the answer
// to the deletion comes once the message itself is gone.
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
    processor_test::TurnWatch watch(
        m_server->engine(), [this] { return qint64(m_deletedIds.size()); }, CallsPerTurn,
        DeleteTextMessageRequestHandler::TurnBudgetMillis);
    // The pinger's ping, as its connection hands it on, once the first turn's deletions are in.
    constexpr qint32 PingBetweenTurns = 77;
    watch.setOtherWork([&pinger] {
        emit pinger.connection()->networkMessage(
            csp::TcpPingRequest(PingBetweenTurns, 0, 0), pinger.connection());
    });
    deleter.send(csp::DeleteTextMessageRequest(7, root));
    const auto answered
        = [&deleter] { return !deleter.receivedOf(NetworkMessageType::DeleteTextMessageResponse).isEmpty(); };
    // Each ping waits (generously) for its answer; the deletion must end within many of them.
    for (int pings = 0; !answered(); ++pings) {
        ASSERT_LT(pings, 10000) << "no answer to the deletion";
        pinger.sync();
    }
    const auto responses = deleter.receivedOf(NetworkMessageType::DeleteTextMessageResponse);
    EXPECT_FALSE(static_cast<const csp::Response &>(*responses.first()).error().isError());
    // The answer follows the last deletion: nothing of the discussion is left when it comes.
    EXPECT_EQ(m_deletedIds, expectedOrder);
    m_server->finishTurn();
    EXPECT_EQ(storedInRoom(), 1);
    EXPECT_FALSE(messages()->textMessageByTextMessageId(other).isNull());

    // Many turns, each committed apart; a turn makes calls while it has budget left, each call
    // of at most 200 messages, so every turn but the last deletes the most its calls may: 16
    // turns of 600 and one of the remaining 402 of the 10,002 messages.
    const QList<qint64> slices = watch.slices();
    ASSERT_GT(slices.size(), 1) << "commits " << m_commits;
    ASSERT_EQ(expectedOrder.size(), 10002);
    constexpr qsizetype turnShare = CallsPerTurn * MessageDeletionsPerCall;
    QList<qint64> expectedSlices(16, turnShare);
    expectedSlices.append(402);
    EXPECT_EQ(slices, expectedSlices) << "commits " << m_commits;
    EXPECT_EQ(sumOf(slices), expectedOrder.size());
    // The other member's request was answered after the first turn, before the second.
    EXPECT_EQ(watch.progressWhenOtherWorkWasDone(), slices.first());
    const auto isPingBetweenTurns = [&pinger] {
        for (const auto &message : pinger.receivedOf(NetworkMessageType::TcpPingResponse)) {
            if (static_cast<const csp::Response &>(*message).requestId() == PingBetweenTurns)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(test_support::runEventLoopUntil(isPingBetweenTurns))
        << "no answer to the ping between the turns";

    pinger.sync();
    EXPECT_EQ(pinger.receivedOf(NetworkMessageType::TextMessageDeletedEvent).size(), expectedOrder.size());
}

// Clearing a long history goes over many turns, as many engine calls of at most
// 500 messages in each as the turn's budget allows, each call announced by its
// own clearing event, each turn committed before the next, with the main thread's other work
// done between them; it takes every top-level message
// of the range with its discussion, and nothing beyond the range.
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
    const auto watch = watchRoomMessagesGo(ChatHistoryClearing::TurnBudgetMillis);
    bool otherWorkDone = false;
    watch->setOtherWork([&otherWorkDone] { otherWorkDone = true; });
    const auto response
        = runner.run(csp::ClearChatHistoryRequest(3, Room, TimeRange(0, now + 1)), 1, QByteArray());
    ASSERT_NE(response, nullptr);
    EXPECT_FALSE(response->error().isError());
    // As long as messages go.
    EXPECT_TRUE(test_support::runEventLoopWhileProgressing(
        [this] { return storedInRoom() == 1; }, [this] { return storedInRoom(); }))
        << storedInRoom() << " messages left";
    m_server->finishTurn();

    EXPECT_FALSE(messages()->textMessageByTextMessageId(later).isNull());
    const QList<qint64> slices = watch->slices();
    constexpr qsizetype cleared = ManyMessages + 200;
    EXPECT_EQ(sumOf(slices), cleared);
    ASSERT_GT(slices.size(), 1) << "commits " << m_commits;
    EXPECT_LE(*std::max_element(slices.begin(), slices.end()), CallsPerTurn * ClearingDeletionsPerCall);
    // Calls of 500 messages, three a turn: six turns of 1,500 and one of the remaining 1,200.
    QList<qint64> expectedSlices(6, CallsPerTurn * ClearingDeletionsPerCall);
    expectedSlices.append(1200);
    EXPECT_EQ(slices, expectedSlices) << "commits " << m_commits;
    // One clearing event per call: CallsPerTurn in every turn but the last, which may need fewer;
    // 21 calls in all.
    EXPECT_GT(m_clearedEvents, CallsPerTurn * (slices.size() - 1)) << "turns " << slices.size();
    EXPECT_LE(m_clearedEvents, CallsPerTurn * slices.size()) << "turns " << slices.size();
    EXPECT_EQ(m_clearedEvents, 21);
    EXPECT_TRUE(otherWorkDone);
    EXPECT_EQ(watch->progressWhenOtherWorkWasDone(), slices.first());
}

// Over TLS: deleting a room with a long history clears its messages over many turns first, as
// many engine calls of at most 500 messages in each as the turn's budget
// allows, each call announced as a cleared history, each turn committed before the next, with the main
// thread's other work done between them; then it deletes the room with the rest (at most 2,000)
// in a turn of its own. The answer comes once the room is gone.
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

    const auto watch = watchRoomMessagesGo(DeleteRoomRequestHandler::TurnBudgetMillis);
    bool otherWorkDone = false;
    watch->setOtherWork([&otherWorkDone] { otherWorkDone = true; });
    administrator.send(csp::DeleteRoomRequest(8, Room));
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&administrator] {
            return !administrator.receivedOf(NetworkMessageType::DeleteRoomResponse).isEmpty();
        },
        120000));

    const auto responses = administrator.receivedOf(NetworkMessageType::DeleteRoomResponse);
    EXPECT_FALSE(static_cast<const csp::Response &>(*responses.first()).error().isError());
    EXPECT_TRUE(m_server->engine()->roomEngine()->roomByRoomId(Room).isNull());
    m_server->finishTurn();
    EXPECT_EQ(storedInRoom(), 0);
    EXPECT_GT(m_clearedEventsBeforeRoomDeleted, 1);
    EXPECT_EQ(m_clearedEvents, m_clearedEventsBeforeRoomDeleted) << "cleared after the room was deleted";

    // The clearing turns, then the turn that deletes the room with the rest.
    const QList<qint64> slices = watch->slices();
    ASSERT_GT(slices.size(), 2) << "commits " << m_commits;
    EXPECT_EQ(sumOf(slices), ManyMessages + 100);
    const QList<qint64> clearingSlices = slices.first(slices.size() - 1);
    // One clearing event per call: CallsPerTurn in every clearing turn but the last, which
    // stops once few enough are left.
    EXPECT_GT(m_clearedEventsBeforeRoomDeleted, CallsPerTurn * (clearingSlices.size() - 1))
        << "clearing turns " << clearingSlices.size();
    EXPECT_LE(m_clearedEventsBeforeRoomDeleted, CallsPerTurn * clearingSlices.size())
        << "clearing turns " << clearingSlices.size();
    EXPECT_LE(
        *std::max_element(clearingSlices.begin(), clearingSlices.end()), CallsPerTurn * RoomDeletionsPerCall);
    EXPECT_LE(slices.last(), RoomMessagesAtOnce);
    // Calls of 500 messages, three a turn, while more than 2,000 are left: five turns of 1,500,
    // one of two calls that leaves 1,600, and the turn that deletes the room with those; 17
    // clearing calls in all.
    QList<qint64> expectedSlices(5, CallsPerTurn * RoomDeletionsPerCall);
    expectedSlices.append({2 * RoomDeletionsPerCall, 1600});
    EXPECT_EQ(slices, expectedSlices) << "commits " << m_commits;
    EXPECT_EQ(m_clearedEventsBeforeRoomDeleted, 17);
    EXPECT_TRUE(otherWorkDone);
    EXPECT_EQ(watch->progressWhenOtherWorkWasDone(), slices.first());
}

} // namespace
