#include "Engine.h"
#include "Room.h"
#include "RoomEngine.h"
#include "RoomsDisplayNamesWatcher.h"
#include "SQLiteDatabase.h"
#include "TextMessageEngine.h"
#include "UnreadTextMessagesSummary.h"
#include "UserToRoomRelationEngine.h"
#include "impl/JsonForms.h"
#include "impl/websockets/JsonEvent.h"
#include "impl/websockets/JsonEventType.h"
#include "impl/websockets/WebSocketConnection.h"
#include "impl/websockets/WebSocketServer.h"
#include "session/UserSession.h"
#include "support/StreamTestServer.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

using http_request_processor_impl::JsonEvent;
using http_request_processor_impl::JsonEventType;
using stream_test::streamCookieValue;
using stream_test::StreamTestClient;
using stream_test::StreamTestServer;

namespace {

// Room 30 lists its members by name: users 1 and 101 onwards, more than two slices of them.
// Room 10, named, has users 1 and 2.
class WebSocketRoomNamesTest : public ::testing::Test
{
protected:
    static constexpr qint64 LargeRoomId = 30;
    static constexpr qint64 SmallRoomId = 10;
    static constexpr int MemberCount = 2 * RoomsDisplayNamesWatcher::SliceUsers + 500;

    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_server = std::make_unique<StreamTestServer>(m_folder.path());
        m_server->createUser(1);
        m_server->createUser(2);
        QList<qint64> memberIds {1};
        for (qint64 userId = 101; userId < 101 + MemberCount; ++userId) {
            m_server->createUser(userId);
            memberIds.append(userId);
        }
        m_server->createRoom(LargeRoomId, memberIds);
        Room room = engine()->roomEngine()->roomByRoomId(LargeRoomId);
        room.setRoomName(QString());
        engine()->roomEngine()->updateRoom(room);
        m_server->createRoom(SmallRoomId, {1, 2});
        m_server->finishTurn();
    }

    void TearDown() override { stopCountingUserRows(); }

    Engine *engine() const { return m_server->engine(); }

    // A message made in this turn, its transaction left open.
    void createTextMessage(qint64 userId, qint64 roomId, const QString &text)
    {
        engine()->textMessageEngine()->createTextMessage(userId, roomId, 0, TextMessageType::Regular,
            TextMarkupType::TextPlain, text, TextMessageProperties());
    }

    std::unique_ptr<StreamTestClient> openStream(qint64 userId)
    {
        UserSession *session = m_server->createSession(userId);
        auto client = std::make_unique<StreamTestClient>(m_server->port(), streamCookieValue(session));
        EXPECT_TRUE(client->waitConnected());
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [this] { return !m_server->webSocketServer()->connections().isEmpty(); }));
        return client;
    }

    // Counts, per turn of the event loop, the rows of the user table the database hands out:
    // the members a display name reads once the storage cache was cleared.
    void countUserRowsPerTurn()
    {
        m_userRows = 0;
        const auto countRow = [](unsigned, void *context, void *statement, void *) {
            const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
            if (sql != nullptr && std::strstr(sql, "FROM USER ") != nullptr)
                ++*static_cast<int *>(context);
            return 0;
        };
        sqlite3_trace_v2(m_server->database()->handle(), SQLITE_TRACE_ROW, countRow, &m_userRows);
        m_tick = [this] {
            m_userRowsPerTurn.append(std::exchange(m_userRows, 0));
            if (m_isCounting)
                QMetaObject::invokeMethod(&m_ticker, m_tick, Qt::QueuedConnection);
        };
        m_isCounting = true;
        QMetaObject::invokeMethod(&m_ticker, m_tick, Qt::QueuedConnection);
    }
    void stopCountingUserRows()
    {
        if (!m_isCounting)
            return;
        m_isCounting = false;
        sqlite3_trace_v2(m_server->database()->handle(), 0, nullptr, nullptr);
        m_userRowsPerTurn.append(std::exchange(m_userRows, 0));
    }

    // The frame of the room as the stream has always sent it: the room read now, with its
    // whole display name composed in one go.
    QString roomUpdatedFrame(qint64 roomId, qint64 userId) const
    {
        const Room room = engine()->roomEngine()->roomByRoomId(roomId);
        const UnreadTextMessagesSummary unread
            = engine()->textMessageEngine()->textMessagePropertiesInRoomsOfUserId(userId);
        return JsonEvent(JsonEventType::RoomUpdated,
            QJsonObject {{QStringLiteral("room"),
                http_request_processor_impl::roomToJsonObject(room,
                    engine()->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(userId, roomId),
                    RoomsDisplayNamesWatcher::composeRoomDisplayName(roomId, userId, engine()),
                    unread.unreadTextMessageCount(roomId),
                    engine()->textMessageEngine()->lastTopLevelTextMessageByRoomId(roomId))}})
            .toJson();
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<StreamTestServer> m_server;
    int m_userRows = 0;
    QList<int> m_userRowsPerTurn;
    QObject m_ticker;
    std::function<void()> m_tick;
    bool m_isCounting = false;
};

} // namespace

// A message in a large room whose name was never composed: the stream's events wait while the
// name is composed a slice per turn, then go with the bytes they always had, and the events of
// later changes follow them in order.
TEST_F(WebSocketRoomNamesTest, ALargeRoomsNameIsComposedInSlicesBeforeItsEventGoes)
{
    auto member = openStream(1);
    engine()->clearStorageCache();
    countUserRowsPerTurn();
    auto *connection = *m_server->webSocketServer()->connections().cbegin();
    createTextMessage(101, LargeRoomId, QStringLiteral("to the many"));
    EXPECT_EQ(connection->eventsAwaitingNamesCount(), 1) << "the name was composed in the event's turn";
    // Made while the first events wait: its events go after them.
    createTextMessage(2, SmallRoomId, QStringLiteral("to the few"));
    EXPECT_EQ(connection->eventsAwaitingNamesCount(), 2);
    m_server->finishTurn();
    ASSERT_TRUE(member->waitForEvents(4));
    stopCountingUserRows();

    EXPECT_EQ(member->eventTypes(),
        QList<QString>({"TextMessagesCreated", "RoomUpdated", "TextMessagesCreated", "RoomUpdated"}));
    EXPECT_EQ(member->frames().at(1), roomUpdatedFrame(LargeRoomId, 1));
    EXPECT_EQ(member->frames().at(3), roomUpdatedFrame(SmallRoomId, 1));
    EXPECT_EQ(connection->eventsAwaitingNamesCount(), 0);

    const int mostRows = *std::max_element(m_userRowsPerTurn.cbegin(), m_userRowsPerTurn.cend());
    EXPECT_LE(mostRows, RoomsDisplayNamesWatcher::SliceUsers) << "one turn read " << mostRows << " members";
    const auto turnsReading = std::count_if(
        m_userRowsPerTurn.cbegin(), m_userRowsPerTurn.cend(), [](int rows) { return rows > 0; });
    EXPECT_GE(turnsReading, 3) << "the members were read in " << turnsReading << " turns";

    // Ready now: the next event of the room goes in its own turn.
    member->clearEvents();
    createTextMessage(102, LargeRoomId, QStringLiteral("again"));
    EXPECT_EQ(connection->eventsAwaitingNamesCount(), 0);
    EXPECT_EQ(connection->heldFrameCount(), 2);
    m_server->finishTurn();
    ASSERT_TRUE(member->waitForEvents(2));
    EXPECT_EQ(member->frames().at(1), roomUpdatedFrame(LargeRoomId, 1));
}

// Whether a stream's user is in the room of an event is one membership lookup per stream: with
// the cache cleared, a message in the large room, named now (its name needs no members), lists
// none of its members, reaches the member's stream and not the stream of one who is not in that
// room.
TEST_F(WebSocketRoomNamesTest, AStreamIsToldOfAMessageInALargeRoomWithoutListingItsMembers)
{
    Room room = engine()->roomEngine()->roomByRoomId(LargeRoomId);
    room.setRoomName(QStringLiteral("many"));
    engine()->roomEngine()->updateRoom(room);
    m_server->finishTurn();
    auto member = openStream(1);
    auto outsider = openStream(2);
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [this] { return m_server->webSocketServer()->connections().size() == 2; }));
    engine()->clearStorageCache();
    int listedRows = 0;
    const auto countRow = [](unsigned, void *context, void *statement, void *) {
        const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
        if (sql != nullptr
            && std::strncmp(sql, "SELECT * FROM USER_TO_ROOM_RELATION WHERE ROOM_ID = ?", 53) == 0)
            ++*static_cast<int *>(context);
        return 0;
    };
    sqlite3_trace_v2(m_server->database()->handle(), SQLITE_TRACE_ROW, countRow, &listedRows);
    createTextMessage(101, LargeRoomId, QStringLiteral("to the many"));
    sqlite3_trace_v2(m_server->database()->handle(), 0, nullptr, nullptr);
    EXPECT_LT(listedRows, MemberCount) << "the message's turn listed the room's members";

    m_server->finishTurn();
    ASSERT_TRUE(member->waitForEvents(2));
    EXPECT_EQ(member->eventTypes(), QList<QString>({"TextMessagesCreated", "RoomUpdated"}));
    // What reached the member has surely been sent to the outsider too, were it meant for him.
    outsider->clearEvents();
    createTextMessage(2, SmallRoomId, QStringLiteral("to the few"));
    m_server->finishTurn();
    ASSERT_TRUE(outsider->waitForEvents(1));
    EXPECT_EQ(outsider->eventTypes().first(), QStringLiteral("TextMessagesCreated"));
    for (const QJsonObject &event : outsider->events())
        EXPECT_NE(event.value(QStringLiteral("data")).toObject().value(QStringLiteral("roomId")).toInteger(),
            LargeRoomId);
}
