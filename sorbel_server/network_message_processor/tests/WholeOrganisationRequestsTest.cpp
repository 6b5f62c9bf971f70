#include "Engine.h"
#include "NetworkMessageProcessor.h"
#include "PresenceStatus.h"
#include "RequestHandler.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserEngine.h"
#include "UserListFilters.h"
#include "UserPictureEngine.h"
#include "UserPictureProperties.h"
#include "UserSet.h"
#include "UserToRoomRelationEngine.h"
#include "UsersToRoomsChart.h"
#include "UsersToRoomsChartBuilder.h"
#include "core/Response.h"
#include "diagnostics/PingScoresRequest.h"
#include "diagnostics/PingScoresResponse.h"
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
#include "user/search/SearchUserRequest.h"
#include "user/search/SearchUserResponse.h"
#include "user_intercom/UserIntercomSummariesRequest.h"
#include "user_intercom/UserIntercomSummariesResponse.h"
#include "user_picture/UserPicturesChecksumRequest.h"
#include "user_picture/UserPicturesChecksumResponse.h"
#include "user_to_room_relation/UsersToRoomsChartRequest.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

#include <QCryptographicHash>
#include <QMap>
#include <QSet>
#include <QtEndian>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {

namespace csp = client_server_protocol;
using processor_test::UserTableReads;

constexpr qint64 FirstUserId = 100;
constexpr int AccountCount = 3000;
// An administrator; user 101 is not one.
constexpr qint64 AdminUserId = FirstUserId;

using processor_test::TurnCounter;

// Runs the request as HandlerRunner does and tells in which turn, counted from its start, it was
// answered.
std::unique_ptr<csp::Response> runCountingTurns(
    NetworkMessageProcessor *processor, const csp::Request &request, qint64 userId, qint64 *answerTurn)
{
    RequestHandler *handler = processor->createRequestHandler(request, userId, {});
    if (handler == nullptr)
        return nullptr;
    const TurnCounter turns;
    QObject::connect(handler, &RequestHandler::responseCreated, handler,
        [&turns, answerTurn](csp::Response *) { *answerTurn = turns.turn(); });
    return processor_test::HandlerRunner::start(handler);
}

// Records every statement that reads a table (the users' pictures unless told): the turn it ran
// in and the rows it handed out.
class PictureTableReads
{
public:
    struct Read
    {
        qint64 turn = 0;
        int rows = 0;
    };

    PictureTableReads(sqlite3 *database, const TurnCounter *turns,
        QByteArray fromTable = QByteArrayLiteral("FROM USER_PICTURE"))
        : m_database(database)
        , m_turns(turns)
        , m_fromTable(std::move(fromTable))
    {
        sqlite3_trace_v2(m_database, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &PictureTableReads::trace, this);
    }
    ~PictureTableReads() { sqlite3_trace_v2(m_database, 0, nullptr, nullptr); }
    PictureTableReads(const PictureTableReads &) = delete;
    PictureTableReads &operator=(const PictureTableReads &) = delete;

    const QList<Read> &reads() const { return m_reads; }

private:
    static int trace(unsigned type, void *context, void *statement, void *)
    {
        auto *self = static_cast<PictureTableReads *>(context);
        const QByteArray sql(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
        if (!sql.startsWith("SELECT") || !sql.contains(self->m_fromTable))
            return 0;
        if (type == SQLITE_TRACE_STMT)
            self->m_reads.append({self->m_turns->turn(), 0});
        else if (!self->m_reads.isEmpty())
            ++self->m_reads.last().rows;
        return 0;
    }

    sqlite3 *m_database;
    const TurnCounter *m_turns;
    QByteArray m_fromTable;
    QList<Read> m_reads;
};

// The pictures' checksum as clients compute it: SHA-1 over (user id, last modified) of the
// users' pictures ascending by user id, each value 8 bytes little-endian.
QByteArray pictureChecksum(const QMap<qint64, qint64> &lastModifiedByUserId, const FlatSet<qint64> &userIds)
{
    QByteArray bytes;
    for (auto it = lastModifiedByUserId.constBegin(); it != lastModifiedByUserId.constEnd(); ++it) {
        if (!userIds.contains(it.key()))
            continue;
        for (const qint64 value : {it.key(), it.value()}) {
            const qint64 littleEndian = qToLittleEndian(value);
            bytes.append(reinterpret_cast<const char *>(&littleEndian), sizeof(littleEndian));
        }
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

// Stores a picture for every account of the store but every seventh, straight into the table.
QMap<qint64, qint64> insertPictures(sqlite3 *database)
{
    QMap<qint64, qint64> lastModifiedByUserId;
    sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(database,
        "INSERT INTO USER_PICTURE (USER_ID, IMAGE_DATA, PROPERTIES, CREATED_UTC_MILLIS, "
        "LAST_MODIFIED_UTC_MILLIS) VALUES (?, x'00', x'', 1, ?)",
        -1, &insert, nullptr);
    for (qint64 userId = FirstUserId; userId < FirstUserId + AccountCount; ++userId) {
        if (userId % 7 == 0)
            continue;
        // Large enough that every byte of the value counts.
        const qint64 lastModified = 0x0102030405060708LL + userId * 977;
        sqlite3_bind_int64(insert, 1, userId);
        sqlite3_bind_int64(insert, 2, lastModified);
        if (sqlite3_step(insert) == SQLITE_DONE)
            lastModifiedByUserId.insert(userId, lastModified);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
    return lastModifiedByUserId;
}

QList<qint64> idsOf(const QList<User> &users)
{
    QList<qint64> ids;
    for (const User &user : users)
        ids.append(user.userId());
    return ids;
}

// The requests whose answer covers every account read the accounts a slice at a time, each
// slice in a turn of its own: on a store of a few thousand accounts, with the user cache
// emptied before each request, no read of the user table hands out more than a slice, and each
// answer is the one a read of every account at once gives.
TEST(WholeOrganisationRequestsTest, EveryAccountIsReadASliceAtATime)
{
    test_support::TemporaryFolder folder;
    processor_test::ProcessorTestServer server(folder.path());
    sqlite3 *database = server.database()->handle();
    ASSERT_TRUE(UserTableReads::insertAccounts(database, FirstUserId, AccountCount, AdminUserId));
    server.createRoom(10, {AdminUserId, 101});
    server.engine()->userPictureEngine()->createOrUpdateUserPicture(
        3000, QByteArray("picture"), UserPictureProperties());
    server.finishTurn();
    processor_test::HandlerRunner runner(server.processor());

    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<csp::Response>()> run;
        // Whether the request walks every account: in slices of 1000, at least four for these
        // accounts (the last finds fewer than it asks for), whatever the cache's own reload after
        // the clear took over. Otherwise it reads single accounts only.
        bool walks;
        std::function<void(const csp::Response &response, const UserSet &everyAccount)> check;
    };
    const QString phrase = QStringLiteral("member29");
    const Case cases[] = {
        {"search", [&] { return runner.run(csp::SearchUserRequest(1, phrase), 101, {}); }, true,
            [&](const csp::Response &response, const UserSet &everyAccount) {
                const QList<qint64> found
                    = idsOf(static_cast<const csp::SearchUserResponse &>(response).foundUsers());
                EXPECT_EQ(found, idsOf(searchUsers(everyAccount.users(), phrase, 10)));
                EXPECT_EQ(found, (QList<qint64> {290, 291, 292, 293, 294, 295, 296, 297, 298, 299}));
            }},
        {"presence statuses of every account",
            [&] { return runner.run(csp::PresenceStatusesRequest(2, {}), AdminUserId, {}); }, true,
            [](const csp::Response &response, const UserSet &everyAccount) {
                const auto &statuses = static_cast<const csp::PresenceStatusesResponse &>(response);
                EXPECT_EQ(statuses.presenceStatuses().keys(), everyAccount.userIds().values());
            }},
        {"presence statuses of some accounts",
            [&] {
                return runner.run(csp::PresenceStatusesRequest(3, {150, 99999}), AdminUserId, {});
            },
            false,
            [](const csp::Response &response, const UserSet &) {
                const auto &statuses = static_cast<const csp::PresenceStatusesResponse &>(response);
                EXPECT_EQ(statuses.presenceStatuses().keys(), (QList<qint64> {150}));
            }},
        {"picture checksums", [&] { return runner.run(csp::UserPicturesChecksumRequest(4), 101, {}); }, true,
            [&](const csp::Response &response, const UserSet &everyAccount) {
                const auto &checksums = static_cast<const csp::UserPicturesChecksumResponse &>(response);
                const QByteArray all = server.engine()->userPictureEngine()->userPictureLastModifiedByUserIds(
                    everyAccount.userIds());
                EXPECT_EQ(checksums.allUserPicturesChecksum(), all);
                EXPECT_NE(checksums.allUserPicturesChecksum(), checksums.byMutualRoomsUserPicturesChecksum());
            }},
        {"an administrator's chart",
            [&] { return runner.run(csp::UsersToRoomsChartRequest(5, QByteArray()), AdminUserId, {}); }, true,
            [](const csp::Response &response, const UserSet &everyAccount) {
                const UsersToRoomsChart chart
                    = static_cast<const csp::UsersToRoomsChartResponse &>(response).chart();
                EXPECT_EQ(chart.userIdToLastModifiedPairs().keys(), everyAccount.userIds().values());
                EXPECT_EQ(chart.userIdToLastModifiedPairs().value(2000), 4000);
                EXPECT_EQ(chart.roomIdToLastModifiedPairs().keys(), QList<qint64> {10});
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.engine()->clearStorageCache();
        std::unique_ptr<csp::Response> response;
        {
            const UserTableReads reads(database);
            response = c.run();
            EXPECT_LE(reads.mostRows(), 1000) << "a read of the user table took more than a slice";
            if (c.walks)
                EXPECT_GE(reads.countOf(UserTableReads::SliceSql), 4);
            for (const UserTableReads::Read &read : reads.reads()) {
                if (read.sql != UserTableReads::SliceSql)
                    EXPECT_LE(read.rows, 1) << read.sql.constData();
            }
        }
        ASSERT_NE(response, nullptr);
        c.check(*response, server.engine()->userEngine()->allUsers());
    }
}

// Both picture checksums are made a bounded slice of users per turn, in turns of their own, and
// are byte for byte the checksums over all the users at once: those of one statement over every
// id and those a client computes.
TEST(WholeOrganisationRequestsTest, PictureChecksumsAreMadeASliceOfUsersPerTurn)
{
    test_support::TemporaryFolder folder;
    processor_test::ProcessorTestServer server(folder.path());
    sqlite3 *database = server.database()->handle();
    ASSERT_TRUE(UserTableReads::insertAccounts(database, FirstUserId, AccountCount, AdminUserId));
    const QMap<qint64, qint64> lastModifiedByUserId = insertPictures(database);
    ASSERT_EQ(lastModifiedByUserId.size(), AccountCount - AccountCount / 7);
    // User 101 shares a room with 2,500 accounts; the last 500 share none with him.
    QList<qint64> memberIds;
    for (qint64 userId = FirstUserId; userId < FirstUserId + 2500; ++userId)
        memberIds.append(userId);
    server.createRoom(10, memberIds);
    server.finishTurn();
    processor_test::HandlerRunner runner(server.processor());

    std::unique_ptr<csp::Response> response;
    QList<PictureTableReads::Read> reads;
    {
        const TurnCounter turns;
        const PictureTableReads pictureReads(database, &turns);
        response = runner.run(csp::UserPicturesChecksumRequest(4), 101, {});
        reads = pictureReads.reads();
    }
    ASSERT_NE(response, nullptr);
    const auto &checksums = static_cast<const csp::UserPicturesChecksumResponse &>(*response);

    UserPictureEngine *pictures = server.engine()->userPictureEngine();
    const FlatSet<qint64> everyAccount = server.engine()->userEngine()->allUsers().userIds();
    const FlatSet<qint64> coMembers(memberIds);
    EXPECT_EQ(checksums.allUserPicturesChecksum(), pictureChecksum(lastModifiedByUserId, everyAccount));
    EXPECT_EQ(checksums.allUserPicturesChecksum(), pictures->userPictureLastModifiedByUserIds(everyAccount));
    EXPECT_EQ(
        checksums.byMutualRoomsUserPicturesChecksum(), pictureChecksum(lastModifiedByUserId, coMembers));
    EXPECT_EQ(
        checksums.byMutualRoomsUserPicturesChecksum(), pictures->userPictureLastModifiedByUserIds(coMembers));

    // Every account in 3 slices (and the empty end), the co-members in 3.
    QSet<qint64> readTurns;
    int rows = 0;
    for (const PictureTableReads::Read &read : reads) {
        EXPECT_LE(read.rows, 1000) << "a read of the pictures took more than a slice";
        readTurns.insert(read.turn);
        rows += read.rows;
    }
    EXPECT_GE(readTurns.size(), 6) << "the pictures were read in " << readTurns.size() << " turns";
    const qsizetype coMemberPictures = std::count_if(lastModifiedByUserId.keyBegin(),
        lastModifiedByUserId.keyEnd(), [&](qint64 userId) { return coMembers.contains(userId); });
    EXPECT_EQ(rows, lastModifiedByUserId.size() + coMemberPictures)
        << "each picture is read once per checksum";
}

// The presence statuses of many users are taken a slice of users per turn, an administrator's
// of every account as another's of his co-members, and answer what a status taken for each user
// at once answers.
TEST(WholeOrganisationRequestsTest, PresenceStatusesAreTakenASliceOfUsersPerTurn)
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
    // A few users are present in one way or another; the rest are offline.
    server.createSession(150);
    server.createSession(2100, ClientType::Web);
    server.createSession(2200, ClientType::Web);
    server.createSession(2900, ClientType::Web);
    PresenceStatusManager *presence = server.server()->presenceStatusManager();
    presence->setPresenceStatus(2200, PresenceStatus::BusyWorking);
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return presence->finalPresenceStatus(2200) == PresenceStatus::BusyWorking; }));

    struct Case
    {
        const char *name;
        qint64 requesterId;
        FlatSet<qint64> askedUserIds;
        FlatSet<qint64> expectedUserIds;
        // A slice of 1,000 users per turn, the first in the start's turn unless the accounts
        // are walked.
        qint64 fewestTurns;
    };
    const FlatSet<qint64> everyAccount = server.engine()->userEngine()->allUsers().userIds();
    QList<qint64> askedIds;
    for (qint64 userId = FirstUserId; userId < FirstUserId + AccountCount; userId += 2)
        askedIds.append(userId);
    QList<qint64> askedCoMembers;
    for (const qint64 userId : askedIds) {
        if (userId < FirstUserId + 2500)
            askedCoMembers.append(userId);
    }
    const Case cases[] = {
        {"every account", AdminUserId, {}, everyAccount, 3},
        {"co-members", 101, {}, FlatSet<qint64>(memberIds), 2},
        {"some co-members", 101, FlatSet<qint64>(askedIds), FlatSet<qint64>(askedCoMembers), 1},
        {"some accounts", AdminUserId, FlatSet<qint64>(askedIds), FlatSet<qint64>(askedIds), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<csp::Response> response;
        qint64 turnsTaken = -1;
        response = runCountingTurns(
            server.processor(), csp::PresenceStatusesRequest(2, c.askedUserIds), c.requesterId, &turnsTaken);
        ASSERT_NE(response, nullptr);
        const QMap<qint64, PresenceStatus> statuses
            = static_cast<const csp::PresenceStatusesResponse &>(*response).presenceStatuses();
        QMap<qint64, PresenceStatus> expected;
        for (const qint64 userId : c.expectedUserIds)
            expected.insert(userId, presence->finalPresenceStatus(userId));
        EXPECT_EQ(statuses, expected);
        EXPECT_GE(turnsTaken, c.fewestTurns)
            << "the statuses were not taken a slice per turn: answered in turn " << turnsTaken;
    }
    EXPECT_EQ(presence->finalPresenceStatus(150), PresenceStatus::Away);
    EXPECT_EQ(presence->finalPresenceStatus(2100), PresenceStatus::Available);
    EXPECT_EQ(presence->finalPresenceStatus(2200), PresenceStatus::BusyWorking);
    EXPECT_EQ(presence->finalPresenceStatus(3000), PresenceStatus::Offline);
}

// What a user asks about everybody he shares a room with walks them a slice per turn and never
// has them listed whole (in a room of the whole organisation they are every account), and each
// answer is the one the whole list gives.
TEST(WholeOrganisationRequestsTest, CoMembersAreWalkedASliceAtATime)
{
    test_support::TemporaryFolder folder;
    processor_test::ProcessorTestServer server(folder.path());
    sqlite3 *database = server.database()->handle();
    ASSERT_TRUE(UserTableReads::insertAccounts(database, FirstUserId, AccountCount, AdminUserId));
    // User 101 shares room 10 with 2,500 accounts and room 11 with user 2900.
    QList<qint64> memberIds;
    for (qint64 userId = FirstUserId; userId < FirstUserId + 2500; ++userId)
        memberIds.append(userId);
    server.createRoom(10, memberIds);
    server.createRoom(11, {101, 2900});
    server.finishTurn();
    server.createSession(150);
    server.createSession(2100, ClientType::Web);
    server.createSession(2100, ClientType::Android);
    server.createSession(2900, ClientType::Web);
    server.createSession(2950, ClientType::Web);
    UserToRoomRelationEngine *relations = server.engine()->userToRoomRelationEngine();
    const FlatSet<qint64> coMembers = relations->coMemberUserIdsByUserId(101);
    ASSERT_EQ(coMembers.size(), 2501);

    // The answers of the whole list, as each request's own steps give them.
    PresenceStatusManager *presence = server.server()->presenceStatusManager();
    QMap<qint64, PresenceStatus> expectedStatuses;
    for (const qint64 userId : coMembers)
        expectedStatuses.insert(userId, presence->finalPresenceStatus(userId));
    QList<UserIntercomSummary> expectedSummaries;
    for (const qint64 userId : coMembers)
        expectedSummaries.append(
            server.server()->intercomSummaryManager()->userIntercomSummaryByUserId(userId));
    PingTimes expectedPingTimes;
    for (const UserSession *session :
        server.server()->userSessionPool()->userSessionsByUserIds(coMembers.values()))
        expectedPingTimes.insert(session->userId(), lastPingTimes(session->pingTimes(), 64));
    ASSERT_EQ(expectedPingTimes.pingTimesByUserId().size(), 4);
    const QByteArray expectedPictures
        = server.engine()->userPictureEngine()->userPictureLastModifiedByUserIds(coMembers);

    struct Case
    {
        const char *name;
        std::function<csp::Request *()> request;
        // The co-members in slices of 1,000, the first in a later turn than the start.
        qint64 fewestTurns;
        std::function<void(const csp::Response &response)> check;
    };
    const Case cases[] = {
        {"presence statuses", [] { return new csp::PresenceStatusesRequest(1, {}); }, 3,
            [&](const csp::Response &response) {
                EXPECT_EQ(static_cast<const csp::PresenceStatusesResponse &>(response).presenceStatuses(),
                    expectedStatuses);
            }},
        {"presence statuses of some",
            [] {
                return new csp::PresenceStatusesRequest(2, {101, 150, 2900, 2950});
            },
            0,
            [&](const csp::Response &response) {
                EXPECT_EQ(
                    static_cast<const csp::PresenceStatusesResponse &>(response).presenceStatuses().keys(),
                    (QList<qint64> {101, 150, 2900}));
            }},
        {"pictures' checksum", [] { return new csp::UserPicturesChecksumRequest(3); }, 3,
            [&](const csp::Response &response) {
                EXPECT_EQ(static_cast<const csp::UserPicturesChecksumResponse &>(response)
                              .byMutualRoomsUserPicturesChecksum(),
                    expectedPictures);
            }},
        {"intercom summaries", [] { return new csp::UserIntercomSummariesRequest(4); }, 3,
            [&](const csp::Response &response) {
                EXPECT_EQ(
                    static_cast<const csp::UserIntercomSummariesResponse &>(response).userIntercomSummaries(),
                    expectedSummaries);
            }},
        {"ping times", [] { return new csp::PingTimesRequest(5, 64); }, 3,
            [&](const csp::Response &response) {
                EXPECT_EQ(static_cast<const csp::PingTimesResponse &>(response).toArgs(),
                    csp::PingTimesResponse(5, expectedPingTimes).toArgs());
            }},
        {"ping scores, of connected sessions only", [] { return new csp::PingScoresRequest(6); }, 0,
            [&](const csp::Response &response) {
                EXPECT_TRUE(static_cast<const csp::PingScoresResponse &>(response).pingScores().isEmpty());
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 listedBefore = relations->wholeCoMemberIdsListed();
        const std::unique_ptr<csp::Request> request(c.request());
        qint64 turnsTaken = -1;
        const std::unique_ptr<csp::Response> response
            = runCountingTurns(server.processor(), *request, 101, &turnsTaken);
        ASSERT_NE(response, nullptr);
        c.check(*response);
        EXPECT_EQ(relations->wholeCoMemberIdsListed(), listedBefore) << "the co-members were listed whole";
        EXPECT_GE(turnsTaken, c.fewestTurns) << "answered in turn " << turnsTaken;
    }
}

// In a room of every account, the memberships of an administrator's rooms for his chart (from a
// walk over every membership), and the co-members for the pictures' checksum, are read a slice
// per turn, not in one read of the whole room: with the memberships dropped by a clear, no read
// of the membership table hands out more than a slice, and each answer is the one a read of the
// whole room at once gives.
TEST(WholeOrganisationRequestsTest, ARoomOfEveryAccountIsReadASliceOfMembershipsPerTurn)
{
    test_support::TemporaryFolder folder;
    processor_test::ProcessorTestServer server(folder.path());
    sqlite3 *database = server.database()->handle();
    ASSERT_TRUE(UserTableReads::insertAccounts(database, FirstUserId, AccountCount, AdminUserId));
    const QMap<qint64, qint64> lastModifiedByUserId = insertPictures(database);
    QList<qint64> everyId;
    for (qint64 userId = FirstUserId; userId < FirstUserId + AccountCount; ++userId)
        everyId.append(userId);
    // Four rooms of every account: the cache's own walk over the memberships after a clear
    // takes more turns than the walk over the accounts that comes first.
    for (const qint64 roomId : {10, 13, 14, 15})
        server.createRoom(roomId, everyId);
    server.createRoom(11, {AdminUserId, 2000});
    server.createRoom(12, {2500, 2600});
    server.finishTurn();
    processor_test::HandlerRunner runner(server.processor());
    Engine *engine = server.engine();
    // Twelve thousand memberships walked and written into a chart under the sanitizers take
    // tens of seconds on a loaded machine: only a handler that never ends should fail here.
    constexpr int SliceWalkTimeoutMs = 180000;

    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<csp::Response>()> run;
        std::function<void(const csp::Response &response)> check;
    };
    const Case cases[] = {
        {"picture checksums",
            [&] { return runner.run(csp::UserPicturesChecksumRequest(4), 101, {}, SliceWalkTimeoutMs); },
            [&](const csp::Response &response) {
                const auto &checksums = static_cast<const csp::UserPicturesChecksumResponse &>(response);
                const FlatSet<qint64> coMembers
                    = engine->userToRoomRelationEngine()->coMemberUserIdsByUserId(101);
                EXPECT_EQ(coMembers.size(), AccountCount);
                EXPECT_EQ(checksums.byMutualRoomsUserPicturesChecksum(),
                    pictureChecksum(lastModifiedByUserId, coMembers));
            }},
        {"an administrator's chart",
            [&] {
                return runner.run(
                    csp::UsersToRoomsChartRequest(5, QByteArray()), AdminUserId, {}, SliceWalkTimeoutMs);
            },
            [&](const csp::Response &response) {
                const UsersToRoomsChart chart
                    = static_cast<const csp::UsersToRoomsChartResponse &>(response).chart();
                const UsersToRoomsChart atOnce = UsersToRoomsChartBuilder(AdminUserId, engine).build();
                EXPECT_EQ(chart.userToRoomRelations().size(), 4 * AccountCount + 2);
                EXPECT_EQ(chart.roomIdToLastModifiedPairs().keys(), (QList<qint64> {10, 11, 13, 14, 15}));
                EXPECT_EQ(chart.checksum(), atOnce.checksum());
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine->clearStorageCache();
        std::unique_ptr<csp::Response> response;
        QList<PictureTableReads::Read> reads;
        {
            const TurnCounter turns;
            const PictureTableReads membershipReads(database, &turns, "FROM USER_TO_ROOM_RELATION");
            response = c.run();
            reads = membershipReads.reads();
        }
        ASSERT_NE(response, nullptr);
        for (const PictureTableReads::Read &read : reads)
            EXPECT_LE(read.rows, 1000) << "a read of the memberships took more than a slice";
        c.check(*response);
    }
}

} // namespace
