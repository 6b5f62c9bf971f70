#include "Engine.h"
#include "MembershipSliceWalk.h"
#include "SorbelServer.h"
#include "UserSessionTestSupport.h"
#include "UserToRoomRelationEngine.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "udp/UdpDatagramProcessorHandler.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

UserToRoomRelationProperties moderatorProperties()
{
    UserToRoomRelationProperties properties;
    properties.m_isModerator = true;
    return properties;
}

// Whether the table is the engine's, with a short account when it is not.
::testing::AssertionResult isEngineTable(const UserToRoomRelationSet &table, UserToRoomRelationEngine *engine)
{
    const UserToRoomRelationSet expected = engine->allUserToRoomRelations();
    if (table == expected)
        return ::testing::AssertionSuccess();
    qsizetype differing = 0;
    for (const UserToRoomRelation &relation : expected)
        differing
            += table.relationByUserIdAndRoomId(relation.userId(), relation.roomId()) != relation ? 1 : 0;
    return ::testing::AssertionFailure()
        << "the table holds " << table.size() << " memberships, the engine " << expected.size()
        << ", of which " << differing << " are missing or differ in the table";
}

// A server whose room 10 has users 1..MemberCount as members, users up to MemberCount + 1,
// and a relay handler of the test's own, made as the server makes its own when it starts.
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
        m_handler
            = new UdpDatagramProcessorHandler(m_server->server()->udpDatagramProcessor(), m_server->server());
    }

    void TearDown() override { delete m_handler; }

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
    const UserToRoomRelationSet &table = m_handler->userToRoomRelations();
    EXPECT_TRUE(table.relationByUserIdAndRoomId(5, RoomId).isNull());
    EXPECT_FALSE(table.relationByUserIdAndRoomId(6, OtherRoomId).isNull());
    EXPECT_TRUE(table.relationByUserIdAndRoomId(7, RoomId).properties().m_isModerator);
    EXPECT_FALSE(table.relationByUserIdAndRoomId(8, 30).isNull());
    EXPECT_FALSE(table.relationByUserIdAndRoomId(2000, 30).isNull());
    EXPECT_TRUE(table.relationByUserIdAndRoomId(2000, RoomId).isNull());
    EXPECT_FALSE(table.relationByUserIdAndRoomId(MemberCount + 1, RoomId).isNull());
    EXPECT_TRUE(table.relationByUserIdAndRoomId(2001, RoomId).properties().m_isModerator);
    EXPECT_TRUE(isEngineTable(table, relations()));
}

// Once the table is whole, a removal, an addition, a change of settings and a new room reach
// the relay in the turn of the change, without a walk over the memberships.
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
        std::function<bool(const UserToRoomRelationSet &)> isIn;
    };
    const QList<Change> changes = {
        {"removal", [&] { relations()->deleteUserToRoomRelationByUserIdAndRoomId(3, RoomId); },
            [](const UserToRoomRelationSet &table) {
                return table.relationByUserIdAndRoomId(3, RoomId).isNull();
            }},
        {"addition",
            [&] { relations()->createUserToRoomRelation(UserToRoomRelation(MemberCount + 1, RoomId, {})); },
            [](const UserToRoomRelationSet &table) {
                return !table.relationByUserIdAndRoomId(MemberCount + 1, RoomId).isNull();
            }},
        {"settings",
            [&] {
                relations()->updateUserToRoomRelation(UserToRoomRelation(4, RoomId, moderatorProperties()));
            },
            [](const UserToRoomRelationSet &table) {
                return table.relationByUserIdAndRoomId(4, RoomId).properties().m_isModerator;
            }},
        {"new room",
            [&] {
                m_server->createRoom(40, {2, 9});
            },
            [](const UserToRoomRelationSet &table) {
                return !table.relationByUserIdAndRoomId(2, 40).isNull()
                    && !table.relationByUserIdAndRoomId(9, 40).isNull();
            }},
        {"removal of the new room's member",
            [&] { relations()->deleteUserToRoomRelationByUserIdAndRoomId(9, 40); },
            [](const UserToRoomRelationSet &table) {
                return table.relationByUserIdAndRoomId(9, 40).isNull();
            }},
    };
    int tables = m_handler->sentUserToRoomRelationTables();
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        // No turn has run since the change.
        EXPECT_GT(m_handler->sentUserToRoomRelationTables(), tables);
        tables = m_handler->sentUserToRoomRelationTables();
        EXPECT_TRUE(change.isIn(m_handler->userToRoomRelations()));
        EXPECT_FALSE(m_handler->isReadingUserToRoomRelations());
        EXPECT_EQ(m_handler->userToRoomRelationWalks(), 1);
        EXPECT_EQ(m_handler->walkedUserToRoomRelationRows(), rowsRead);
    }
    EXPECT_TRUE(isEngineTable(m_handler->userToRoomRelations(), relations()));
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
    EXPECT_TRUE(isEngineTable(m_handler->userToRoomRelations(), relations()));
}

} // namespace
