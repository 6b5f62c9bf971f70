#include "Engine.h"
#include "EngineEventTestSupport.h"
#include "RoomEngine.h"
#include "UserToRoomRelationDeletedEngineEvent.h"
#include "UserToRoomRelationEngine.h"
#include "engine_events/DataSyncRequiredEventSender.h"
#include "engine_events/EngineEventHandler.h"
#include "session/TcpConnectionFinder.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace named_users_data_sync_test {

using client_server_protocol::NetworkMessageType;

constexpr qint64 RoomId = 10;
constexpr qint64 FirstMember = 2;
constexpr qint64 LastMember = 2001;
constexpr qint64 Outsider = 3001;

// A room of two thousand members and a user in no room.
class NamedUsersDataSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bed = std::make_unique<engine_event_test::EventTestBed>();
        QList<qint64> members;
        for (qint64 userId = FirstMember; userId <= LastMember; ++userId) {
            m_bed->server()->createUser(userId);
            members.append(userId);
        }
        m_bed->server()->createUser(Outsider);
        m_bed->server()->createRoom(RoomId, members);
    }

    void TearDown() override
    {
        TcpConnectionFinder::setMemberLookup(m_previousLookup);
        m_bed.reset();
    }

    DataSyncRequiredEventSender *dataSync() const { return m_bed->handler()->dataSyncRequiredEventSender(); }

    std::unique_ptr<engine_event_test::EventTestBed> m_bed;
    const TcpConnectionFinder::MemberLookup m_previousLookup = TcpConnectionFinder::memberLookup();
};

// The room's deletion ends two thousand memberships, and each of their events names every
// member: the named users are looked through once for all of them (and once for the room's
// own event), whichever way the reachable ones are found, and the members that are connected
// get their data-sync event.
TEST_F(NamedUsersDataSyncTest, ARoomDeletionLooksThroughItsMembersOnce)
{
    using Lookup = TcpConnectionFinder::MemberLookup;
    m_bed->connectUser(FirstMember);
    m_bed->connectUser(LastMember);
    m_bed->connectUser(Outsider);
    m_bed->settleAndMark();
    // What each way hands to the data sync for one set of named users.
    for (const auto &[lookup, perSet] :
        {std::pair(Lookup::ConnectedUsers, 2), std::pair(Lookup::Members, 2000)}) {
        SCOPED_TRACE(lookup == Lookup::Members ? "every named user" : "the connected users");
        TcpConnectionFinder::setMemberLookup(lookup);
        const qint64 scheduledBefore = dataSync()->scheduledUserIdCount();

        m_bed->engine()->roomEngine()->deleteRoomByRoomId(RoomId);

        EXPECT_LE(dataSync()->scheduledUserIdCount() - scheduledBefore, 2 * perSet)
            << "the named users were looked through once per event";
        ASSERT_TRUE(test_support::runEventLoopUntil([&] { return dataSync()->pendingUserCount() == 0; }));
        m_bed->settle(150);
        EXPECT_EQ(m_bed->recipientsSinceMark(NetworkMessageType::DataSyncRequiredEvent),
            (QSet<qint64> {FirstMember, LastMember}));
        m_bed->mark();
        // The room again, for the other way.
        QList<qint64> members;
        for (qint64 userId = FirstMember; userId <= LastMember; ++userId)
            members.append(userId);
        m_bed->server()->createRoom(RoomId, members);
        ASSERT_TRUE(test_support::runEventLoopUntil([&] { return dataSync()->pendingUserCount() == 0; }));
        m_bed->settleAndMark(150);
    }
}

// A set named again in a later turn is looked through again: a member who connected in between
// is reached too.
TEST_F(NamedUsersDataSyncTest, ASetNamedAgainInALaterTurnReachesWhoConnectedSince)
{
    TcpConnectionFinder::setMemberLookup(TcpConnectionFinder::MemberLookup::ConnectedUsers);
    m_bed->connectUser(FirstMember);
    m_bed->settleAndMark();
    const FlatSet<qint64> members = m_bed->engine()->userToRoomRelationEngine()->userIdsByRoomId(RoomId);
    const UserToRoomRelationDeletedEngineEvent event(FirstMember + 1, RoomId, members);

    m_bed->handler()->onEngineEvent(event);
    m_bed->handler()->onEngineEvent(event);
    EXPECT_EQ(dataSync()->pendingUserCount(), 1);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return dataSync()->pendingUserCount() == 0; }));
    m_bed->connectUser(LastMember);
    m_bed->settleAndMark();

    m_bed->handler()->onEngineEvent(event);
    EXPECT_EQ(dataSync()->pendingUserCount(), 2);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return dataSync()->pendingUserCount() == 0; }));
    m_bed->settle(150);
    EXPECT_EQ(m_bed->recipientsSinceMark(NetworkMessageType::DataSyncRequiredEvent),
        (QSet<qint64> {FirstMember, LastMember}));
}

// The members of a large room leave over many turns, each event naming the same set: while the
// users it reached wait for their event it is looked through once, and again only once a user
// has connected or the event has left.
TEST_F(NamedUsersDataSyncTest, ASetNamedOverManyTurnsIsLookedThroughOnceWhileItsUsersWait)
{
    TcpConnectionFinder::setMemberLookup(TcpConnectionFinder::MemberLookup::ConnectedUsers);
    m_bed->connectUser(FirstMember);
    m_bed->settleAndMark();
    // No event leaves while the test does not let it.
    dataSync()->setQuietPeriodInMillis(3600 * 1000);
    dataSync()->setMaxDelayInMillis(3600 * 1000);
    const FlatSet<qint64> members = m_bed->engine()->userToRoomRelationEngine()->userIdsByRoomId(RoomId);
    const auto leaveInTurns = [&](int turns) {
        for (int turn = 0; turn < turns; ++turn) {
            m_bed->handler()->onEngineEvent(
                UserToRoomRelationDeletedEngineEvent(FirstMember + turn, RoomId, members));
            QCoreApplication::processEvents();
        }
    };
    const qint64 scheduledBefore = dataSync()->scheduledUserIdCount();
    leaveInTurns(5);
    EXPECT_EQ(dataSync()->scheduledUserIdCount() - scheduledBefore, 1)
        << "the set was looked through each turn";

    m_bed->connectUser(LastMember);
    leaveInTurns(5);
    EXPECT_EQ(dataSync()->scheduledUserIdCount() - scheduledBefore, 3)
        << "who connected since was not looked for";
    EXPECT_EQ(dataSync()->pendingUserCount(), 2);

    // The event leaves.
    dataSync()->setQuietPeriodInMillis(0);
    dataSync()->setMaxDelayInMillis(0);
    dataSync()->onService();
    m_bed->settle(150);
    EXPECT_EQ(m_bed->recipientsSinceMark(NetworkMessageType::DataSyncRequiredEvent),
        (QSet<qint64> {FirstMember, LastMember}));
    // Once the event has left, the users are looked for again.
    m_bed->mark();
    leaveInTurns(1);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return dataSync()->pendingUserCount() == 0; }));
    m_bed->settle(150);
    EXPECT_EQ(m_bed->recipientsSinceMark(NetworkMessageType::DataSyncRequiredEvent),
        (QSet<qint64> {FirstMember, LastMember}));
}

} // namespace named_users_data_sync_test
