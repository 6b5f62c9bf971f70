#include "Engine.h"
#include "EngineEvent.h"
#include "EngineEventType.h"
#include "RoomDeletedEngineEvent.h"
#include "RoomEngine.h"
#include "RoomPictureEngine.h"
#include "RoomPictureProperties.h"
#include "SQLiteDatabase.h"
#include "UserToRoomRelationDeletedEngineEvent.h"
#include "UserToRoomRelationEngine.h"
#include "core/Response.h"
#include "handlers/room/DeleteRoomRequestHandler.h"
#include "room/DeleteRoomRequest.h"
#include "support/FrameTestClient.h"
#include "support/ProcessorTestServer.h"
#include "support/TurnCounter.h"
#include "support/TurnWatch.h"
#include "support/UserTableReads.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QMap>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// Named: the test files are compiled together.
namespace room_of_every_account_deletion_test {

namespace csp = client_server_protocol;
using csp::NetworkMessageType;
using network_message_processor_impl::DeleteRoomRequestHandler;

constexpr qint64 FirstUserId = 100;
constexpr int AccountCount = 3000;
constexpr qint64 AdminUserId = FirstUserId;
constexpr qint64 ConnectedMember = FirstUserId + 50;
constexpr qint64 RoomOfAll = 10;
// The engine calls a turn has budget for.
constexpr int CallsPerTurn = 3;
// The handler's figures, written out so that a change of its constants shows here.
constexpr int MembersPerCall = 500;
constexpr qsizetype MembersAtOnce = 1000;

qint64 storedCount(sqlite3 *database, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(database, sql, -1, &statement, nullptr);
    const qint64 count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return count;
}

// An administrator deletes the public room of every account of a store of three thousand, with
// a picture, while he and one member are connected. Over TLS, on the turns of a TurnWatch's
// clock, so that each turn makes exactly CallsPerTurn engine calls whatever the machine.
TEST(RoomOfEveryAccountDeletionTest, TheMembersLeaveASliceAtATimeWithTheEventsOfAOneTurnDeletion)
{
    static_assert(DeleteRoomRequestHandler::MaxMembersPerCall == MembersPerCall);
    static_assert(DeleteRoomRequestHandler::MaxMembersAtOnce == MembersAtOnce);
    test_support::TemporaryFolder folder;
    processor_test::ProcessorTestServer server(folder.path());
    sqlite3 *database = server.database()->handle();
    ASSERT_TRUE(
        processor_test::UserTableReads::insertAccounts(database, FirstUserId, AccountCount, AdminUserId));
    QList<qint64> everyone;
    for (qint64 userId = FirstUserId; userId < FirstUserId + AccountCount; ++userId)
        everyone.append(userId);
    server.createRoom(RoomOfAll, everyone);
    Engine *engine = server.engine();
    engine->roomPictureEngine()->createOrUpdateRoomPicture(
        RoomOfAll, QByteArray("picture"), RoomPictureProperties());
    server.finishTurn();
    processor_test::FrameTestClient administrator(&server);
    administrator.bindTo(server.createSession(AdminUserId));
    processor_test::FrameTestClient member(&server);
    member.bindTo(server.createSession(ConnectedMember));
    administrator.sync();
    member.sync();
    administrator.clearReceived();
    member.clearReceived();

    // The engine's events in order, each with the turn it came in.
    struct Announced
    {
        int type = -1;
        qint64 turn = 0;
        qint64 userId = 0;
        FlatSet<qint64> usersToNotify;
    };
    QList<Announced> announced;
    bool answeredBeforeTheRoomWent = false;
    std::unique_ptr<processor_test::TurnCounter> turns;
    QObject::connect(engine, &Engine::engineEvent, engine, [&](const EngineEvent &event) {
        Announced entry {event.type().value(), turns ? turns->turn() : -1, 0, {}};
        if (event.type() == EngineEventType::UserToRoomRelationDeletedEngineEvent) {
            const auto &deleted = static_cast<const UserToRoomRelationDeletedEngineEvent &>(event);
            entry.userId = deleted.userId();
            entry.usersToNotify = deleted.usersToNotify();
        } else if (event.type() == EngineEventType::RoomDeletedEngineEvent) {
            entry.usersToNotify = static_cast<const RoomDeletedEngineEvent &>(event).usersToNotify();
            answeredBeforeTheRoomWent
                = !administrator.receivedOf(NetworkMessageType::DeleteRoomResponse).isEmpty();
        }
        announced.append(entry);
    });
    // Its slices: the memberships each commit took.
    processor_test::TurnWatch watch(
        engine,
        [engine] {
            return qint64(AccountCount - engine->userToRoomRelationEngine()->memberCountByRoomId(RoomOfAll));
        },
        CallsPerTurn, DeleteRoomRequestHandler::TurnBudgetMillis);

    test_support::LogCapture log;
    turns = std::make_unique<processor_test::TurnCounter>();
    administrator.send(csp::DeleteRoomRequest(8, RoomOfAll));
    // For as long as members leave: a loaded machine takes its time over thousands of them.
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] {
            return !member.receivedOf(NetworkMessageType::DataSyncRequiredEvent).isEmpty()
                && !administrator.receivedOf(NetworkMessageType::DeleteRoomResponse).isEmpty();
        },
        [&] { return qint64(announced.size()); }))
        << announced.size() << " of " << AccountCount + 2 << " events announced";
    server.finishTurn();

    // What a deletion in one turn announces: the picture, every membership in ascending user id,
    // each naming every member, then the room naming them too.
    const FlatSet<qint64> members(everyone);
    ASSERT_EQ(announced.size(), AccountCount + 2);
    EXPECT_EQ(announced.first().type, EngineEventType::RoomPictureDeletedEngineEvent);
    EXPECT_EQ(announced.last().type, EngineEventType::RoomDeletedEngineEvent);
    EXPECT_EQ(announced.last().usersToNotify, members);
    for (int index = 0; index < AccountCount; ++index) {
        const Announced &entry = announced.at(index + 1);
        ASSERT_EQ(entry.type, EngineEventType::UserToRoomRelationDeletedEngineEvent) << "event " << index + 1;
        ASSERT_EQ(entry.userId, everyone.at(index));
        ASSERT_TRUE(
            entry.usersToNotify.isSharedWith(announced.at(1).usersToNotify) && entry.usersToNotify == members)
            << "membership of " << entry.userId << " names another set";
    }

    // No turn announced more than its calls' share of members.
    QMap<qint64, qsizetype> leftPerTurn;
    for (const Announced &entry : std::as_const(announced)) {
        if (entry.type == EngineEventType::UserToRoomRelationDeletedEngineEvent)
            ++leftPerTurn[entry.turn];
    }
    ASSERT_GT(leftPerTurn.size(), 1) << "every member left in one turn";
    for (auto it = leftPerTurn.constBegin(); it != leftPerTurn.constEnd(); ++it)
        EXPECT_LE(it.value(), CallsPerTurn * MembersPerCall) << "turn " << it.key();
    // Three calls of 500 a turn, each turn committed before the next.
    EXPECT_EQ(watch.slices(), (QList<qint64> {1500, 1500}));
    // The picture went while everybody was a member (above); the answer came once the room was
    // gone.
    EXPECT_FALSE(answeredBeforeTheRoomWent);
    const auto answers = administrator.receivedOf(NetworkMessageType::DeleteRoomResponse);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_FALSE(static_cast<const csp::Response &>(*answers.first()).error().isError());
    EXPECT_EQ(member.receivedOf(NetworkMessageType::RoomPictureChangedEvent).size(), 1);

    EXPECT_TRUE(engine->roomEngine()->roomByRoomId(RoomOfAll).isNull());
    EXPECT_EQ(storedCount(database, "SELECT COUNT(*) FROM USER_TO_ROOM_RELATION WHERE ROOM_ID = 10"), 0);
    EXPECT_EQ(storedCount(database, "SELECT COUNT(*) FROM ROOM WHERE ROOM_ID = 10"), 0);
    EXPECT_EQ(storedCount(database, "SELECT COUNT(*) FROM ROOM_PICTURE WHERE ROOM_ID = 10"), 0);
    EXPECT_LT(log.lines().size(), 20) << "the deletion logged per member";
}

} // namespace room_of_every_account_deletion_test
