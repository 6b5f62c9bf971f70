/*
 * Checks that a request to clear a room's chat history is answered first and carried out after a
 * delay. Messages are created through the test server of a RoomHandlerTestWorld, requests go in
 * through a frame client or run(), and the outcome is read from the stored messages, the recorded
 * engine events and the log. The delay is a static setting of the handler, so a scope object sets
 * it before a request and puts the default back afterwards.
 */
#include "Engine.h"
#include "RoomHandlerTestWorld.h"
#include "SorbelServer.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "TimeRange.h"
#include "core/NetworkMessage.h"
#include "core/Response.h"
#include "handlers/room/ClearChatHistoryRequestHandler.h"
#include "room/ClearChatHistoryRequest.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

namespace room_clear_chat_history_test {

using network_message_processor_impl::ClearChatHistoryRequestHandler;
using room_handler_test::RoomHandlerTestWorld;

// The clearing delay for the handlers started during one test.
class ClearingDelayForRoomHandlerTest
{
public:
    explicit ClearingDelayForRoomHandlerTest(int millis)
    {
        ClearChatHistoryRequestHandler::setClearingDelayInMillis(millis);
    }
    ~ClearingDelayForRoomHandlerTest()
    {
        // Runs on leaving the scope, also when an ASSERT returns early, so a delay of 60 seconds
        // cannot carry over into the next test of the process.
        ClearChatHistoryRequestHandler::setClearingDelayInMillis(
            ClearChatHistoryRequestHandler::DefaultClearingDelayInMillis);
    }
};

class RoomHandlerClearChatHistoryTest : public ::testing::Test
{
protected:
    static constexpr qint64 Room = RoomHandlerTestWorld::RoomId;
    // Added to the current time as the upper end of a range, so that messages written while the
    // test runs still fall inside it.
    static constexpr qint64 HourInMillis = 3600 * 1000;

    bool textMessageExists(qint64 textMessageId) const
    {
        return !m_world->engine()->textMessageEngine()->textMessageByTextMessageId(textMessageId).isNull();
    }

    bool chatHistoryCleared() const
    {
        return m_world->engineEventTypeNames().contains(QStringLiteral("ChatHistoryClearedEngineEvent"));
    }

    // Declared before the world, so the folder exists when the server opens it and outlives the
    // server.
    test_support::TemporaryFolder m_folder;
    std::unique_ptr<RoomHandlerTestWorld> m_world = std::make_unique<RoomHandlerTestWorld>(m_folder.path());
};

TEST_F(RoomHandlerClearChatHistoryTest, AnswerComesFirstAndTheClearingTakesMessagesCreatedDuringTheDelay)
{
    const qint64 before = m_world->server()->createTextMessage(2, Room, QStringLiteral("before"));
    // The events of this first message are delivered and then dropped; the lists compared at the
    // end name one created message, the later one.
    m_world->settle();
    m_world->forget();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();

    // Once the request has been handled (the processor is told of it first), in the same turn:
    // what stood then, and a message written during the delay.
    bool existedWhenHandled = false;
    // Starts on the failing value, as does existedWhenHandled, so a slot that is never called
    // cannot pass for success.
    bool clearedWhenHandled = true;
    qint64 during = 0;
    SorbelServer *server = m_world->server()->server();
    QObject::connect(server, &SorbelServer::networkMessage, server,
        [&](const client_server_protocol::NetworkMessage &message, TcpConnection *) {
            // Other messages may pass through the same signal and must not overwrite the recorded
            // values or create a second message.
            if (message.type() != client_server_protocol::NetworkMessageType::ClearChatHistoryRequest)
                return;
            existedWhenHandled = textMessageExists(before);
            clearedWhenHandled = chatHistoryCleared();
            during = m_world->server()->createTextMessage(2, Room, QStringLiteral("during the delay"));
        });

    // Over the frame protocol, permission check and all: user 1 is an administrator.
    processor_test::FrameTestClient &requester = m_world->client(1);
    requester.send(
        client_server_protocol::ClearChatHistoryRequest(61, Room, TimeRange(0, now + HourInMillis)));
    ASSERT_TRUE(requester.waitForReceived(1));
    const auto answer = requester.received().first();
    ASSERT_TRUE(answer->isResponse());
    EXPECT_EQ(int(answer->type().value()),
        int(client_server_protocol::NetworkMessageType::ClearChatHistoryResponse));
    EXPECT_FALSE(static_cast<const client_server_protocol::Response &>(*answer).error().isError());
    ASSERT_NE(during, 0);
    EXPECT_TRUE(existedWhenHandled) << "cleared before the answer";
    EXPECT_FALSE(clearedWhenHandled);

    // The clearing happens in a later turn, so the test has to keep the event loop running until
    // the engine announces it.
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return chatHistoryCleared(); }));
    EXPECT_FALSE(textMessageExists(before));
    EXPECT_FALSE(textMessageExists(during));
    m_world->settle();
    // Both members hear of it after the answer: one data-sync event each.
    EXPECT_EQ(m_world->receivedTypeNames().value(1),
        QStringList({QStringLiteral("ClearChatHistoryResponse"), QStringLiteral("TextMessageCreatedEvent"),
            QStringLiteral("DataSyncRequiredEvent")}));
    EXPECT_EQ(m_world->receivedTypeNames().value(2),
        QStringList({QStringLiteral("TextMessageCreatedEvent"), QStringLiteral("DataSyncRequiredEvent")}));
}

TEST_F(RoomHandlerClearChatHistoryTest, ServerDestroyedBeforeTheDelayClearsNothing)
{
    // Far longer than the test takes, so the clearing is still pending when the server is
    // destroyed.
    const ClearingDelayForRoomHandlerTest delay(60 * 1000);
    const qint64 textMessageId = m_world->server()->createTextMessage(2, Room, QStringLiteral("kept"));
    m_world->settle();
    const auto answer = m_world->run(client_server_protocol::ClearChatHistoryRequest(62, Room,
                                         TimeRange(0, QDateTime::currentMSecsSinceEpoch() + HourInMillis)),
        1);
    ASSERT_NE(answer, nullptr);
    EXPECT_FALSE(answer->error().isError());
    m_world.reset();

    // The storage as the server left it, under a new server.
    processor_test::ProcessorTestServer reopened(m_folder.path());
    // A cleared message would come back as a null one without this text, so the comparison also
    // covers its existence.
    EXPECT_EQ(reopened.engine()->textMessageEngine()->textMessageByTextMessageId(textMessageId).text(),
        QStringLiteral("kept"));
}

TEST_F(RoomHandlerClearChatHistoryTest, RequestNamingBothSourcesOrNeitherClearsNothing)
{
    const ClearingDelayForRoomHandlerTest delay(10);
    const qint64 textMessageId = m_world->server()->createTextMessage(2, Room, QStringLiteral("kept"));
    m_world->settle();
    const TimeRange everything(0, QDateTime::currentMSecsSinceEpoch() + HourInMillis);
    struct Sources
    {
        client_server_protocol::ClearChatHistoryRequest request;
        QString logged;
    };
    // Going by the logged texts, a third argument of 0 together with a range counts as two
    // sources, while -1 with a null range counts as none.
    const QList<Sources> table {
        {client_server_protocol::ClearChatHistoryRequest(63, Room, 0, everything),
            QStringLiteral("Two different sources of truth")},
        {client_server_protocol::ClearChatHistoryRequest(64, Room, -1, TimeRange()),
            QStringLiteral("No source of truth")},
    };
    for (const Sources &sources : table) {
        SCOPED_TRACE(sources.logged.toStdString());
        m_world->forget();
        const auto answer = m_world->run(sources.request, 1);
        ASSERT_NE(answer, nullptr);
        // The contradiction is not reported to the requester: it shows in the log and in the
        // untouched history.
        EXPECT_FALSE(answer->error().isError());
        EXPECT_TRUE(m_world->log().contains(QtCriticalMsg, sources.logged));
        // The clearing runs, with the null range.
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [this] { return m_world->log().contains(QStringLiteral("Start clearing chat history in:")); }));
        // Lets the started clearing finish, so that the two checks below do not pass merely for
        // coming too early.
        m_world->settle();
        EXPECT_TRUE(textMessageExists(textMessageId));
        EXPECT_FALSE(chatHistoryCleared());
    }
}

} // namespace room_clear_chat_history_test
