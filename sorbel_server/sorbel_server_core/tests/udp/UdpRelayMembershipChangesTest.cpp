#include "Engine.h"
#include "MembershipSliceWalk.h"
#include "SorbelServer.h"
#include "UdpDatagramProcessor.h"
#include "UserSessionTestSupport.h"
#include "UserToRoomRelationEngine.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "udp/UdpDatagramProcessorHandler.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

namespace {

UserToRoomRelationProperties moderatorProperties()
{
    UserToRoomRelationProperties properties;
    properties.m_isModerator = true;
    return properties;
}

using RoomMemberTable = QMap<qint64, FlatSet<qint64>>;

// Whether the relay's table is the engine's, with a short account when it is not.
::testing::AssertionResult isEngineTable(const RoomMemberTable &table, UserToRoomRelationEngine *engine)
{
    const RoomMemberTable expected = engine->allUserToRoomRelations().userIdsByRoomId();
    if (table == expected)
        return ::testing::AssertionSuccess();
    qsizetype differing = 0;
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        differing += table.value(it.key()) != it.value() ? 1 : 0;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        differing += expected.contains(it.key()) ? 0 : 1;
    return ::testing::AssertionFailure()
        << "the relay has " << table.size() << " rooms, the engine " << expected.size() << ", of which "
        << differing << " differ in their members";
}

bool isMember(const RoomMemberTable &table, qint64 userId, qint64 roomId)
{
    return table.value(roomId).contains(userId);
}

// A server whose room 10 has users 1..MemberCount as members, users up to MemberCount + 1,
// and a relay handler of the test's own, made as the server makes its own when it starts,
// feeding a relay of its own.
class UdpRelayMembershipChangesTest : public ::testing::Test
{
protected:
    static constexpr int MemberCount = 2 * MembershipSliceWalk::DefaultSliceRows + 500;
    static constexpr qint64 RoomId = 10;
    static constexpr qint64 OtherRoomId = 20;

    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_server = std::make_unique<user_session_test::SessionTestServer>(m_folder.path());
        QList<qint64> memberIds;
        for (qint64 userId = 1; userId <= MemberCount + 1; ++userId) {
            m_server->createUser(userId);
            if (userId <= MemberCount)
                memberIds.append(userId);
        }
        m_server->createRoom(RoomId, memberIds);
        m_server->createRoom(OtherRoomId, {1});
        ASSERT_TRUE(test_support::runEventLoopUntil([&] {
            return !m_server->server()
                        ->findChild<UdpDatagramProcessorHandler *>()
                        ->isReadingUserToRoomRelations();
        }));
        m_relay = std::make_unique<UdpDatagramProcessor>();
        m_handler = new UdpDatagramProcessorHandler(m_relay.get(), m_server->server());
    }

    void TearDown() override
    {
        delete m_handler;
        m_relay.reset();
    }

    // The relay's table once what the handler has passed so far has reached it; read without
    // a turn of the main thread, so that only what was passed in earlier turns counts.
    RoomMemberTable relayTable() const
    {
        std::future<RoomMemberTable> table = m_relay->roomMemberTable();
        if (table.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
            ADD_FAILURE() << "the relay did not answer";
            return {};
        }
        return table.get();
    }

    UserToRoomRelationEngine *relations() const { return m_server->engine()->userToRoomRelationEngine(); }

    // Runs turns until the handler's walk has read at least rows memberships, at most one
    // turn per slice more than needed.
    bool runUntilWalked(qsizetype rows)
    {
        for (int turn = 0; turn < 1000 && m_handler->walkedUserToRoomRelationRows() < rows; ++turn)
            QCoreApplication::processEvents();
        return m_handler->walkedUserToRoomRelationRows() >= rows;
    }

    bool runUntilWalkEnds()
    {
        for (int turn = 0; turn < 1000 && m_handler->isReadingUserToRoomRelations(); ++turn)
            QCoreApplication::processEvents();
        return !m_handler->isReadingUserToRoomRelations();
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<user_session_test::SessionTestServer> m_server;
    std::unique_ptr<UdpDatagramProcessor> m_relay;
    UdpDatagramProcessorHandler *m_handler = nullptr;
};

// Changes made while the first walk is under way are in the table passed at its end, both of
// pairs the walk had passed and of pairs still ahead of it, and the walk is not begun again.
TEST_F(UdpRelayMembershipChangesTest, ChangesDuringTheWalkAreInTheTablePassedAtItsEnd)
{
    // The first slice reaches (999, 10): user 1 is also a member of the other room.
    ASSERT_TRUE(runUntilWalked(MembershipSliceWalk::DefaultSliceRows));
    ASSERT_TRUE(m_handler->isReadingUserToRoomRelations());
    ASSERT_EQ(m_handler->sentUserToRoomRelationTables(), 0);
    EXPECT_TRUE(relayTable().isEmpty()) << "the relay has a table before the walk's end";

    // Passed by the walk.
    relations()->deleteUserToRoomRelationByUserIdAndRoomId(5, RoomId);
    relations()->createUserToRoomRelation(UserToRoomRelation(6, OtherRoomId, {}));
    relations()->updateUserToRoomRelation(UserToRoomRelation(7, RoomId, moderatorProperties()));
    m_server->createRoom(30, {8, 2000});
    // Ahead of the walk.
    relations()->deleteUserToRoomRelationByUserIdAndRoomId(2000, RoomId);
    relations()->createUserToRoomRelation(UserToRoomRelation(MemberCount + 1, RoomId, {}));
    relations()->updateUserToRoomRelation(UserToRoomRelation(2001, RoomId, moderatorProperties()));

    ASSERT_TRUE(runUntilWalkEnds());
    EXPECT_EQ(m_handler->userToRoomRelationWalks(), 1) << "a change began the walk again";
    EXPECT_EQ(m_handler->sentUserToRoomRelationTables(), 1);
    EXPECT_EQ(m_handler->sentUserToRoomRelationChanges(), 0);
    const RoomMemberTable table = relayTable();
    EXPECT_FALSE(isMember(table, 5, RoomId));
    EXPECT_TRUE(isMember(table, 6, OtherRoomId));
    EXPECT_TRUE(isMember(table, 7, RoomId));
    EXPECT_TRUE(isMember(table, 8, 30));
    EXPECT_TRUE(isMember(table, 2000, 30));
    EXPECT_FALSE(isMember(table, 2000, RoomId));
    EXPECT_TRUE(isMember(table, MemberCount + 1, RoomId));
    EXPECT_TRUE(isMember(table, 2001, RoomId));
    EXPECT_TRUE(isEngineTable(table, relations()));
}

// Once the table is whole, a removal, an addition, a change of settings and a new room reach
// the relay in the turn of the change, as one change each, without a walk over the
// memberships and without a table passed whole again.
TEST_F(UdpRelayMembershipChangesTest, ChangesAfterTheWalkReachTheRelayInTheirTurn)
{
    ASSERT_TRUE(runUntilWalkEnds());
    ASSERT_EQ(m_handler->sentUserToRoomRelationTables(), 1);
    const qsizetype rowsRead = m_handler->walkedUserToRoomRelationRows();
    EXPECT_EQ(rowsRead, MemberCount + 1);

    struct Change
    {
        const char *name;
        std::function<void()> make;
        std::function<bool(const RoomMemberTable &)> isIn;
    };
    const QList<Change> changes = {
        {"removal", [&] { relations()->deleteUserToRoomRelationByUserIdAndRoomId(3, RoomId); },
            [](const RoomMemberTable &table) { return !isMember(table, 3, RoomId); }},
        {"addition",
            [&] { relations()->createUserToRoomRelation(UserToRoomRelation(MemberCount + 1, RoomId, {})); },
            [](const RoomMemberTable &table) { return isMember(table, MemberCount + 1, RoomId); }},
        {"settings",
            [&] {
                relations()->updateUserToRoomRelation(UserToRoomRelation(4, RoomId, moderatorProperties()));
            },
            [](const RoomMemberTable &table) { return isMember(table, 4, RoomId); }},
        {"new room",
            [&] {
                m_server->createRoom(40, {2, 9});
            },
            [](const RoomMemberTable &table) {
                return table.value(40) == FlatSet<qint64>({2, 9});
            }},
        {"removal of the new room's member",
            [&] { relations()->deleteUserToRoomRelationByUserIdAndRoomId(9, 40); },
            [](const RoomMemberTable &table) { return table.value(40) == FlatSet<qint64>({2}); }},
    };
    int changesSent = m_handler->sentUserToRoomRelationChanges();
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        // No turn of the main thread has run since the change.
        EXPECT_EQ(m_handler->sentUserToRoomRelationChanges(), changesSent + 1);
        changesSent = m_handler->sentUserToRoomRelationChanges();
        EXPECT_TRUE(change.isIn(relayTable()));
        EXPECT_EQ(m_handler->sentUserToRoomRelationTables(), 1);
        EXPECT_FALSE(m_handler->isReadingUserToRoomRelations());
        EXPECT_EQ(m_handler->userToRoomRelationWalks(), 1);
        EXPECT_EQ(m_handler->walkedUserToRoomRelationRows(), rowsRead);
    }
    EXPECT_TRUE(isEngineTable(relayTable(), relations()));
}

// Changes coming faster than a walk takes do not hold the table back: the walk goes on to
// its end and passes the table with every change in it.
TEST_F(UdpRelayMembershipChangesTest, ManyChangesDuringTheWalkDoNotBeginItAgain)
{
    int changes = 0;
    for (int turn = 0; turn < 1000 && m_handler->isReadingUserToRoomRelations(); ++turn) {
        // Users on both sides of the walk's position, in and out of the other room.
        const qint64 userId = 1 + (qint64(turn) * 337) % MemberCount;
        if (relations()->userToRoomRelationByUserIdAndRoomId(userId, OtherRoomId).isNull())
            relations()->createUserToRoomRelation(UserToRoomRelation(userId, OtherRoomId, {}));
        else
            relations()->deleteUserToRoomRelationByUserIdAndRoomId(userId, OtherRoomId);
        ++changes;
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(m_handler->isReadingUserToRoomRelations()) << "the walk never ended";
    EXPECT_GE(changes, MemberCount / MembershipSliceWalk::DefaultSliceRows + 1);
    EXPECT_EQ(m_handler->userToRoomRelationWalks(), 1);
    EXPECT_EQ(m_handler->sentUserToRoomRelationTables(), 1);
    EXPECT_TRUE(isEngineTable(relayTable(), relations()));
}

// The members the walk has passed leave the large room, then some come back, all during the
// walk: what it read is kept as read, one change a pair beside it, and the table passed at its
// end is the engine's.
TEST_F(UdpRelayMembershipChangesTest, ALargeRoomLeftDuringTheWalkIsKeptBesideWhatItRead)
{
    ASSERT_TRUE(runUntilWalked(MembershipSliceWalk::DefaultSliceRows));
    ASSERT_TRUE(m_handler->isReadingUserToRoomRelations());
    const qsizetype walked = m_handler->walkedUserToRoomRelationRows();
    // Surely passed: user 1 has two memberships.
    const qint64 lastPassed = walked / 2;
    for (qint64 userId = 1; userId <= lastPassed; ++userId)
        relations()->deleteUserToRoomRelationByUserIdAndRoomId(userId, RoomId);
    for (qint64 userId = 1; userId <= lastPassed; userId += 10)
        relations()->createUserToRoomRelation(UserToRoomRelation(userId, RoomId, {}));
    EXPECT_EQ(m_handler->heldUserToRoomRelations(), walked) << "what the walk read was changed pair by pair";
    EXPECT_EQ(m_handler->heldUserToRoomRelationChanges(), lastPassed);

    ASSERT_TRUE(runUntilWalkEnds());
    EXPECT_EQ(m_handler->userToRoomRelationWalks(), 1) << "a change began the walk again";
    EXPECT_EQ(m_handler->heldUserToRoomRelationChanges(), 0);
    const RoomMemberTable table = relayTable();
    EXPECT_FALSE(isMember(table, 2, RoomId));
    EXPECT_TRUE(isMember(table, 11, RoomId));
    EXPECT_TRUE(isEngineTable(table, relations()));
}

} // namespace
