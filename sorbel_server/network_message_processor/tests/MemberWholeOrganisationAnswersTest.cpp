#include "Engine.h"
#include "NetworkMessageProcessor.h"
#include "PingTimes.h"
#include "PresenceStatus.h"
#include "RequestHandler.h"
#include "RoomProperties.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "TcpOutgoingMessage.h"
#include "TextMessageProperties.h"
#include "UserIntercomSummary.h"
#include "UserToRoomRelationEngine.h"
#include "UserToRoomRelationProperties.h"
#include "UsersToRoomsChart.h"
#include "UsersToRoomsChartBuilder.h"
#include "core/Response.h"
#include "diagnostics/PingTimesRequest.h"
#include "diagnostics/PingTimesResponse.h"
#include "intercom/IntercomSummaryManager.h"
#include "presence/PresenceStatusManager.h"
#include "presence_status/PresenceStatusesRequest.h"
#include "presence_status/PresenceStatusesResponse.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "support/TurnCounter.h"
#include "support/UserTableReads.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "user_intercom/UserIntercomSummariesRequest.h"
#include "user_intercom/UserIntercomSummariesResponse.h"
#include "user_to_room_relation/UsersToRoomsChartRequest.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSemaphore>
#include <QThreadPool>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace member_answers_test {

namespace csp = client_server_protocol;
using processor_test::UserTableReads;

constexpr qint64 FirstUserId = 100;
constexpr int AccountCount = 3000;
constexpr qint64 AdminUserId = FirstUserId;
// No administrator.
constexpr qint64 MemberUserId = 101;

using processor_test::TurnCounter;

// Records the rows that the reads of each table handed out, per turn of the event loop and per run
// of a statement, and how often each statement ran. SQLite keeps one trace per connection: one
// recorder sees all tables.
class ReadsPerTurn
{
public:
    ReadsPerTurn(sqlite3 *database, std::function<qint64()> turn)
        : m_database(database)
        , m_turn(std::move(turn))
    {
        sqlite3_trace_v2(m_database, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &ReadsPerTurn::trace, this);
    }
    ~ReadsPerTurn() { sqlite3_trace_v2(m_database, 0, nullptr, nullptr); }
    ReadsPerTurn(const ReadsPerTurn &) = delete;
    ReadsPerTurn &operator=(const ReadsPerTurn &) = delete;

    // The most rows that the reads of the table handed out in one turn.
    int mostRowsInATurn(const QByteArray &table) const
    {
        int most = 0;
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            if (it.key().first == table)
                most = qMax(most, it.value());
        }
        return most;
    }
    // The turns in which the table was read.
    int turnsReading(const QByteArray &table) const
    {
        return int(std::count_if(
            m_rows.keyBegin(), m_rows.keyEnd(), [&](const auto &key) { return key.first == table; }));
    }
    // The most rows that one run of a statement reading the table handed out.
    int mostRowsInARun(const QByteArray &table) const { return m_mostRowsInARun.value(table); }
    int runsOf(const QByteArray &sql) const { return m_runs.value(sql); }

private:
    static QByteArray tableOf(const QByteArray &sql)
    {
        for (const QByteArray table : {"TEXT_MESSAGE", "USER_TO_ROOM_RELATION", "USER"}) {
            const QByteArray from = "FROM " + table;
            if (sql.contains(from + ' ') || sql.endsWith(from))
                return table;
        }
        return QByteArray();
    }

    static int trace(unsigned type, void *context, void *statement, void *)
    {
        auto *self = static_cast<ReadsPerTurn *>(context);
        const QByteArray sql(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
        if (!sql.startsWith("SELECT"))
            return 0;
        if (type == SQLITE_TRACE_STMT) {
            ++self->m_runs[sql];
            self->m_runOfStatement.insert(statement, {tableOf(sql), 0});
            return 0;
        }
        auto &run = self->m_runOfStatement[statement];
        ++run.second;
        int &most = self->m_mostRowsInARun[run.first];
        most = qMax(most, run.second);
        ++self->m_rows[{run.first, self->m_turn()}];
        return 0;
    }

    sqlite3 *m_database;
    std::function<qint64()> m_turn;
    // The table a statement reads and the rows of its current run.
    QHash<void *, std::pair<QByteArray, int>> m_runOfStatement;
    QMap<std::pair<QByteArray, qint64>, int> m_rows;
    QHash<QByteArray, int> m_mostRowsInARun;
    QHash<QByteArray, int> m_runs;
};

// Holds every thread of the global pool until released (or destroyed): what is built there
// waits meanwhile.
class GlobalPoolHold
{
public:
    GlobalPoolHold()
        : m_count(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i) {
            QThreadPool::globalInstance()->start([started = m_started, release = m_release] {
                started->release();
                release->acquire();
            });
        }
    }
    ~GlobalPoolHold() { release(); }

    // Whether every thread has been taken.
    bool holds() { return m_started->tryAcquire(m_count, 60000); }
    void release()
    {
        m_release->release(m_count);
        m_count = 0;
    }

private:
    int m_count;
    std::shared_ptr<QSemaphore> m_started = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_release = std::make_shared<QSemaphore>();
};

// A request's answer taken as a frame connection takes it, encoded or not, with the turn in
// which it came.
struct FrameAnswer
{
    TcpOutgoingMessagePointer encoded;
    std::unique_ptr<csp::Response> plain;
    qint64 turn = -1;

    QByteArray frame() const
    {
        if (encoded)
            return encoded->frame(TcpOutgoingMessage::Compression::NotAllowed);
        if (plain) {
            return TcpOutgoingMessage::create(QSharedPointer<const csp::NetworkMessage>(plain->clone()))
                ->frame(TcpOutgoingMessage::Compression::NotAllowed);
        }
        return QByteArray();
    }
};

// What a member asks about all those he shares a room with is answered, to a frame client, from
// the thread pool: while the pool is held, many more turns than the co-members' slices take
// pass without an answer; once it is let go the answer comes, byte for byte the one its response
// made at once gives, and what is handed to the connection holds the answer's bytes alone.
TEST(MemberWholeOrganisationAnswersTest, AnswersAboutEveryCoMemberAreBuiltOnThePool)
{
    test_support::TemporaryFolder folder;
    processor_test::ProcessorTestServer server(folder.path());
    sqlite3 *database = server.database()->handle();
    ASSERT_TRUE(UserTableReads::insertAccounts(database, FirstUserId, AccountCount, AdminUserId));
    QList<qint64> memberIds;
    for (qint64 userId = FirstUserId; userId < FirstUserId + 2500; ++userId)
        memberIds.append(userId);
    server.createRoom(10, memberIds);
    server.finishTurn();
    server.createSession(150);
    server.createSession(2100, ClientType::Web);
    server.createSession(2100, ClientType::Android);
    server.createSession(2900, ClientType::Web);
    const FlatSet<qint64> coMembers
        = server.engine()->userToRoomRelationEngine()->coMemberUserIdsByUserId(MemberUserId);
    ASSERT_EQ(coMembers.size(), 2500);

    PresenceStatusManager *presence = server.server()->presenceStatusManager();
    QMap<qint64, PresenceStatus> statuses;
    QList<UserIntercomSummary> summaries;
    for (const qint64 userId : coMembers) {
        statuses.insert(userId, presence->finalPresenceStatus(userId));
        summaries.append(server.server()->intercomSummaryManager()->userIntercomSummaryByUserId(userId));
    }
    PingTimes pingTimes;
    for (const UserSession *session :
        server.server()->userSessionPool()->userSessionsByUserIds(coMembers.values()))
        pingTimes.insert(session->userId(), lastPingTimes(session->pingTimes(), 64));

    struct Case
    {
        const char *name;
        std::function<csp::Request *()> request;
        std::function<csp::Response *()> expected;
    };
    const Case cases[] = {
        {"intercom summaries", [] { return new csp::UserIntercomSummariesRequest(4); },
            [&] { return new csp::UserIntercomSummariesResponse(4, summaries); }},
        {"presence statuses", [] { return new csp::PresenceStatusesRequest(1, {}); },
            [&] { return new csp::PresenceStatusesResponse(1, statuses); }},
        {"ping times", [] { return new csp::PingTimesRequest(5, 64); },
            [&] { return new csp::PingTimesResponse(5, pingTimes); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<csp::Request> request(c.request());
        const QSharedPointer<const csp::NetworkMessage> expected(c.expected());
        FrameAnswer answer;
        GlobalPoolHold hold;
        ASSERT_TRUE(hold.holds()) << "the global pool's threads were not all taken";
        {
            const TurnCounter turns;
            QPointer<RequestHandler> handler
                = server.processor()->createRequestHandler(*request, MemberUserId, {});
            ASSERT_NE(handler, nullptr);
            // Both ways a frame connection takes an answer.
            QObject::connect(
                handler, &RequestHandler::responseCreated, handler, [&](csp::Response *response) {
                    answer.plain.reset(response);
                    answer.turn = turns.turn();
                });
            QObject::connect(handler, &RequestHandler::encodedResponseCreated, handler,
                [&](const TcpOutgoingMessagePointer &response) {
                    answer.encoded = response;
                    answer.turn = turns.turn();
                });
            handler->startAndDeleteLater();
            // The co-members take three slices: far fewer turns than these.
            ASSERT_TRUE(test_support::runEventLoopUntil([&] { return turns.turn() >= 40; }));
            EXPECT_EQ(answer.turn, -1)
                << "answered in turn " << answer.turn << " while the pool was held: built on the main thread";
            hold.release();
            ASSERT_TRUE(test_support::runEventLoopUntil([&] { return handler.isNull(); }, 60000))
                << "the handler never ended";
        }
        ASSERT_TRUE(answer.encoded != nullptr || answer.plain != nullptr) << "no answer";
        EXPECT_EQ(answer.frame(),
            TcpOutgoingMessage::create(expected)->frame(TcpOutgoingMessage::Compression::NotAllowed));
        if (answer.encoded) {
            EXPECT_LT(answer.encoded->message().toArgs().toByteArray().size(), 64)
                << "the connection holds the whole response besides its bytes";
        }
    }
}

// A member's chart in a room of every account holds every account: his co-members are read a
// slice at a time, the former members who wrote in his rooms too, and the memberships of his
// rooms from a walk over every membership, so that with the cache cleared no read of the users or
// of the memberships hands out more than a slice; the chart is the one the builder makes at once.
TEST(MemberWholeOrganisationAnswersTest, AMembersChartInARoomOfEveryAccountIsReadASliceAtATime)
{
    test_support::TemporaryFolder folder;
    processor_test::ProcessorTestServer server(folder.path());
    sqlite3 *database = server.database()->handle();
    ASSERT_TRUE(UserTableReads::insertAccounts(database, FirstUserId, AccountCount, AdminUserId));
    // Room 10 holds every account but the last two; 3098 wrote in room 11 and left it, 3099 is
    // in no room of the member's.
    QList<qint64> almostEveryId;
    for (qint64 userId = FirstUserId; userId < FirstUserId + AccountCount - 2; ++userId)
        almostEveryId.append(userId);
    server.createRoom(10, almostEveryId);
    server.createRoom(11, {MemberUserId, 2000, 3098});
    server.createRoom(12, {2500, 2600, 3099});
    server.createRoom(13, {MemberUserId});
    server.finishTurn();
    Engine *engine = server.engine();
    server.createTextMessage(3098, 11, QStringLiteral("before leaving"));
    server.createTextMessage(2000, 11, QStringLiteral("a member's"));
    server.createTextMessage(3099, 12, QStringLiteral("elsewhere"));
    engine->userToRoomRelationEngine()->deleteUserToRoomRelationByUserIdAndRoomId(3098, 11);
    server.finishTurn();
    const UsersToRoomsChart atOnce = UsersToRoomsChartBuilder(MemberUserId, engine).build();
    ASSERT_TRUE(atOnce.userIdToLastModifiedPairs().contains(3098));
    ASSERT_FALSE(atOnce.userIdToLastModifiedPairs().contains(3099));
    ASSERT_EQ(atOnce.userIdToLastModifiedPairs().size(), AccountCount - 1);
    ASSERT_EQ(atOnce.roomIdToLastModifiedPairs().keys(), (QList<qint64> {10, 11, 13}));
    processor_test::HandlerRunner runner(server.processor());

    engine->clearStorageCache();
    std::unique_ptr<csp::Response> response;
    {
        const TurnCounter turns;
        const ReadsPerTurn reads(database, [&turns] { return turns.turn(); });
        response = runner.run(csp::UsersToRoomsChartRequest(5, QByteArray()), MemberUserId, {}, 180000);
        EXPECT_GT(reads.mostRowsInARun("USER"), 0) << "the user table was not read";
        EXPECT_LE(reads.mostRowsInARun("USER"), 1000) << "a read of the user table took more than a slice";
        EXPECT_LE(reads.mostRowsInARun("USER_TO_ROOM_RELATION"), 1000)
            << "a read of the memberships took more than a slice";
    }
    ASSERT_NE(response, nullptr);
    ASSERT_FALSE(response->error().isError()) << response->error().errorText().toStdString();
    const UsersToRoomsChart chart = static_cast<const csp::UsersToRoomsChartResponse &>(*response).chart();
    EXPECT_EQ(chart.userIdToLastModifiedPairs().size(), AccountCount - 1);
    EXPECT_EQ(chart.userToRoomRelations().size(), atOnce.userToRoomRelations().size());
    EXPECT_TRUE(chart == atOnce) << "the chart differs from the one made at once";
    EXPECT_EQ(chart.checksum(), atOnce.checksum());
    EXPECT_EQ(response->toArgs(), csp::UsersToRoomsChartResponse(5, atOnce).toArgs());
}

// The senders of a member's rooms are read a slice per turn, however many wrote there and however
// many messages each wrote: with the cache cleared no turn reads more than a slice of them or of
// their users, those who left are in the chart, and his rooms' members are counted only until
// they are more than a slice. The chart is the one the builder makes at once.
TEST(MemberWholeOrganisationAnswersTest, TheSendersOfAMembersRoomsAreReadASlicePerTurn)
{
    test_support::TemporaryFolder folder;
    processor_test::ProcessorTestServer server(folder.path());
    sqlite3 *database = server.database()->handle();
    ASSERT_TRUE(UserTableReads::insertAccounts(database, FirstUserId, AccountCount, AdminUserId));
    // Room 10: the first 1200 accounts, the member among them; every account wrote there, the
    // last 1800 of them before they left, and account 2000 wrote 400 times. Room 11: the member
    // and the last 1100 accounts. Room 12, where the member is not: two senders of its own.
    QList<qint64> firstIds;
    for (qint64 userId = FirstUserId; userId < FirstUserId + 1200; ++userId)
        firstIds.append(userId);
    QList<qint64> lastIds {MemberUserId};
    for (qint64 userId = FirstUserId + AccountCount - 1100; userId < FirstUserId + AccountCount; ++userId)
        lastIds.append(userId);
    server.createRoom(10, firstIds);
    server.createRoom(11, lastIds);
    server.createRoom(12, {150, 3000});
    server.finishTurn();
    // Runs an insert whose one parameter is the stored properties of its rows.
    const auto insertRows = [&](const QByteArray &sql, const QByteArray &properties) {
        sqlite3_stmt *insert = nullptr;
        bool isStored = sqlite3_prepare_v2(database, sql.constData(), -1, &insert, nullptr) == SQLITE_OK;
        isStored = isStored
            && sqlite3_bind_blob(insert, 1, properties.constData(), int(properties.size()), SQLITE_TRANSIENT)
                == SQLITE_OK;
        isStored = isStored && sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_finalize(insert);
        return isStored;
    };
    const QByteArray insertMessages
        = "INSERT INTO TEXT_MESSAGE (TEXT_MESSAGE_ID, USER_ID, ROOM_ID, "
          "PARENT_TEXT_MESSAGE_ID, TEXT_MESSAGE_TYPE, TEXT_MARKUP_TYPE, TEXT_MESSAGE_TEXT, "
          "PROPERTIES, CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS) ";
    const QByteArray messageProperties = TextMessageProperties().toByteArray();
    ASSERT_TRUE(
        insertRows(insertMessages + "SELECT 1000000 + USER_ID, USER_ID, 10, 0, 0, 0, 'hi', ?, 1, 1 FROM USER",
            messageProperties));
    ASSERT_TRUE(insertRows(insertMessages
            + "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
              "SELECT 2000000 + i, 2000, 10, 0, 0, 0, 'again', ?, 1, 1 FROM n",
        messageProperties));
    ASSERT_TRUE(insertRows(insertMessages
            + "SELECT 3000000 + USER_ID, USER_ID, 12, 0, 0, 0, 'hi', ?, 1, 1 FROM USER WHERE USER_ID IN "
              "(1500, 2500)",
        messageProperties));
    // Rooms 100 to 119, of every even account: so many memberships that the cache is still
    // loading them when the member's rooms are counted, which the table then answers.
    ASSERT_TRUE(
        insertRows("INSERT INTO ROOM (ROOM_ID, ROOM_TYPE, ROOM_NAME, PROPERTIES, CREATED_UTC_MILLIS, "
                   "LAST_MODIFIED_UTC_MILLIS) WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 "
                   "FROM n WHERE i < 119) SELECT i, 0, 'more', ?, 1, 1 FROM n",
            RoomProperties().toByteArray()));
    ASSERT_TRUE(insertRows("INSERT INTO USER_TO_ROOM_RELATION (USER_ID, ROOM_ID, PROPERTIES) SELECT USER_ID, "
                           "ROOM_ID, ? FROM USER, ROOM WHERE USER_ID % 2 = 0 AND ROOM_ID >= 100",
        UserToRoomRelationProperties().toByteArray()));
    Engine *engine = server.engine();
    engine->clearStorageCache();
    const UsersToRoomsChart atOnce = UsersToRoomsChartBuilder(MemberUserId, engine).build();
    ASSERT_EQ(atOnce.userIdToLastModifiedPairs().size(), AccountCount);
    ASSERT_EQ(atOnce.roomIdToLastModifiedPairs().keys(), (QList<qint64> {10, 11}));
    processor_test::HandlerRunner runner(server.processor());

    engine->clearStorageCache();
    std::unique_ptr<csp::Response> response;
    {
        const TurnCounter turns;
        const ReadsPerTurn reads(database, [&turns] { return turns.turn(); });
        response = runner.run(csp::UsersToRoomsChartRequest(5, QByteArray()), MemberUserId, {}, 180000);
        EXPECT_LE(reads.mostRowsInATurn("TEXT_MESSAGE"), 1000) << "a turn read more than a slice of senders";
        EXPECT_GE(reads.turnsReading("TEXT_MESSAGE"), 3) << "the senders were not read a slice per turn";
        EXPECT_LE(reads.mostRowsInATurn("USER"), 1000) << "a turn read more than a slice of users";
        // The first room, of 1200 members, is counted by the table; the second is not.
        EXPECT_EQ(reads.runsOf("SELECT COUNT (*) FROM USER_TO_ROOM_RELATION WHERE ROOM_ID = ?"), 1)
            << "rooms were counted after their members were more than a slice";
    }
    ASSERT_NE(response, nullptr);
    ASSERT_FALSE(response->error().isError()) << response->error().errorText().toStdString();
    const UsersToRoomsChart chart = static_cast<const csp::UsersToRoomsChartResponse &>(*response).chart();
    EXPECT_TRUE(chart == atOnce) << "the chart differs from the one made at once";
    EXPECT_EQ(chart.checksum(), atOnce.checksum());
    EXPECT_EQ(response->toArgs(), csp::UsersToRoomsChartResponse(5, atOnce).toArgs());
}

} // namespace member_answers_test
