#include "Engine.h"
#include "EngineEvent.h"
#include "EngineEventType.h"
#include "Room.h"
#include "RoomEngine.h"
#include "RoomsDisplayNamesWatcher.h"
#include "SQLiteDatabase.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationSet.h"
#include "core/Response.h"
#include "room/RenamePublicRoomRequest.h"
#include "support/FrameTestClient.h"
#include "support/ProcessorTestServer.h"
#include "support/UserTableReads.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QMetaObject>
#include <QObject>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

// Named: the test files are compiled together.
namespace room_of_every_account_rename_test {

namespace csp = client_server_protocol;
using csp::NetworkMessageType;

constexpr qint64 FirstUserId = 100;
constexpr int AccountCount = 3000;
constexpr qint64 AdminUserId = FirstUserId;
constexpr qint64 ConnectedMember = FirstUserId + 50;
constexpr qint64 RoomOfAll = 10;
// The watcher's slice, written out so that a change of it shows here.
constexpr qsizetype MembersPerTurn = 1000;

QString storedRoomName(sqlite3 *database)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(database, "SELECT ROOM_NAME FROM ROOM WHERE ROOM_ID = 10", -1, &statement, nullptr);
    QString name;
    if (sqlite3_step(statement) == SQLITE_ROW)
        name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return name;
}

// An administrator renames the public room of every account of a store of three thousand after
// a listing composed its name from every member, while he and one member are connected: the
// rename is answered once it is stored, the member is told as before, and the names the old
// name was made of are let go a slice per turn, none in the rename's own turn.
TEST(RoomOfEveryAccountRenameTest, TheMembersNamesGoASliceATurnAfterTheRenameIsAnswered)
{
    static_assert(RoomsDisplayNamesWatcher::SliceUsers == MembersPerTurn);
    test_support::TemporaryFolder folder;
    processor_test::ProcessorTestServer server(folder.path());
    sqlite3 *database = server.database()->handle();
    ASSERT_TRUE(
        processor_test::UserTableReads::insertAccounts(database, FirstUserId, AccountCount, AdminUserId));
    Engine *engine = server.engine();
    UserToRoomRelationSet members;
    for (qint64 userId = FirstUserId; userId < FirstUserId + AccountCount; ++userId)
        members.insert(UserToRoomRelation(userId, RoomOfAll, {}));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    engine->roomEngine()->createRoom(
        Room(RoomOfAll, RoomType::Public, QString(), RoomProperties(), now, now), members);
    server.finishTurn();
    processor_test::FrameTestClient administrator(&server);
    administrator.bindTo(server.createSession(AdminUserId));
    processor_test::FrameTestClient member(&server);
    member.bindTo(server.createSession(ConnectedMember));
    administrator.sync();
    member.sync();
    administrator.clearReceived();
    member.clearReceived();

    // The listing: the name lists every member.
    RoomsDisplayNamesWatcher *displayNames = RoomsDisplayNamesWatcher::instance(engine);
    const QString listed = displayNames->roomDisplayName(RoomOfAll, AdminUserId);
    ASSERT_EQ(listed, RoomsDisplayNamesWatcher::composeRoomDisplayName(RoomOfAll, AdminUserId, engine));
    ASSERT_EQ(displayNames->memberNamesToRelease(), 0);

    QList<int> announced;
    // The names still held at the end of the rename's turn, then at the start of each turn after.
    QList<qsizetype> held;
    QObject::connect(engine, &Engine::engineEvent, engine, [&](const EngineEvent &event) {
        announced.append(event.type().value());
        if (event.type() != EngineEventType::RoomUpdatedEngineEvent)
            return;
        // After the watcher's own handler: what the rename's turn let go of.
        held.append(displayNames->memberNamesToRelease());
    });
    QObject sampler;
    std::function<void()> sample = [&] {
        if (!held.isEmpty())
            held.append(displayNames->memberNamesToRelease());
        if (held.isEmpty() || held.last() > 0)
            QMetaObject::invokeMethod(&sampler, sample, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(&sampler, sample, Qt::QueuedConnection);
    QString storedWhenAnswered;

    test_support::LogCapture log;
    administrator.send(csp::RenamePublicRoomRequest(9, RoomOfAll, QStringLiteral("Everyone")));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        if (storedWhenAnswered.isEmpty()
            && !administrator.receivedOf(NetworkMessageType::RenamePublicRoomResponse).isEmpty())
            storedWhenAnswered = storedRoomName(database);
        return !member.receivedOf(NetworkMessageType::DataSyncRequiredEvent).isEmpty()
            && !storedWhenAnswered.isEmpty() && !held.isEmpty() && held.last() == 0;
    }));
    server.finishTurn();

    // The rename as before: one room update, answered once stored, the member told once.
    EXPECT_EQ(announced, (QList<int> {EngineEventType::RoomUpdatedEngineEvent}));
    EXPECT_EQ(storedWhenAnswered, "Everyone") << "answered before the new name was stored";
    const auto answers = administrator.receivedOf(NetworkMessageType::RenamePublicRoomResponse);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_FALSE(static_cast<const csp::Response &>(*answers.first()).error().isError());
    EXPECT_EQ(member.receivedOf(NetworkMessageType::DataSyncRequiredEvent).size(), 1);
    EXPECT_EQ(engine->roomEngine()->roomByRoomId(RoomOfAll).roomName(), "Everyone");
    EXPECT_EQ(displayNames->roomDisplayName(RoomOfAll, AdminUserId), "Everyone");

    // No turn let go of more than a slice of the members' names, the rename's none.
    ASSERT_FALSE(held.isEmpty());
    EXPECT_EQ(held.first(), AccountCount) << "the members' names were let go in the rename's turn";
    EXPECT_GE(held.size(), 4) << "the members' names were let go in fewer turns than slices";
    for (qsizetype index = 1; index < held.size(); ++index)
        EXPECT_LE(held.at(index - 1) - held.at(index), MembersPerTurn) << "turn " << index;
    EXPECT_LT(log.lines().size(), 20) << "the rename logged per member";
}

} // namespace room_of_every_account_rename_test
