#include "Engine.h"
#include "EngineEventTestSupport.h"
#include "Room.h"
#include "RoomEngine.h"
#include "UserToRoomRelationEngine.h"
#include "engine_events/DataSyncRequiredEventSender.h"
#include "engine_events/EngineEventHandler.h"
#include "session/TcpConnectionFinder.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

namespace {

using client_server_protocol::NetworkMessageType;

// Users 2 and 3 share room 10, each with one connected desktop session; user 4 has none.
class DataSyncRequiredEventTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bed = std::make_unique<engine_event_test::EventTestBed>();
        for (qint64 userId = 2; userId <= 4; ++userId)
            m_bed->server()->createUser(userId);
        m_bed->server()->createRoom(10, {2, 3});
        m_user2 = m_bed->connectUser(2);
        m_user3 = m_bed->connectUser(3);
        m_bed->settleAndMark();
    }

    DataSyncRequiredEventSender *sender() const { return m_bed->handler()->dataSyncRequiredEventSender(); }
    int syncsOf(const user_session_test::SessionTestClient *client) const
    {
        return int(m_bed->receivedSinceMark(client, NetworkMessageType::DataSyncRequiredEvent).size());
    }
    // Milliseconds from now until the client's first event since the mark; -1 after the limit.
    qint64 millisUntilFirstSync(const user_session_test::SessionTestClient *client, int limitMillis = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        if (!test_support::runEventLoopUntil([&] { return syncsOf(client) > 0; }, limitMillis))
            return -1;
        return clock.elapsed();
    }

    std::unique_ptr<engine_event_test::EventTestBed> m_bed;
    user_session_test::SessionTestClient *m_user2 = nullptr;
    user_session_test::SessionTestClient *m_user3 = nullptr;
};

TEST_F(DataSyncRequiredEventTest, SeveralChangesOfOneCallGiveOneEventPerUser)
{
    // A cap of an hour: only the (default) quiet period can let the event out.
    sender()->setMaxDelayInMillis(3600 * 1000);
    // A membership change and a room change for the same users in one turn.
    UserToRoomRelationProperties pinned;
    pinned.m_isPinned = true;
    m_bed->engine()->userToRoomRelationEngine()->updateUserToRoomRelation(UserToRoomRelation(2, 10, pinned));
    Room room = m_bed->engine()->roomEngine()->roomByRoomId(10);
    room.setRoomName(QStringLiteral("renamed"));
    m_bed->engine()->roomEngine()->updateRoom(room);

    // Released by the quiet period, and not before it (the timer may fire up to 25 ms early).
    const qint64 untilFirstSync = millisUntilFirstSync(m_user2, 60000);
    ASSERT_GE(untilFirstSync, 0) << "the quiet period did not release the event";
    EXPECT_GE(untilFirstSync, DataSyncRequiredEventSender::DefaultQuietPeriodInMillis / 2);
    test_support::runEventLoopFor(300);
    EXPECT_EQ(syncsOf(m_user2), 1);
    EXPECT_EQ(syncsOf(m_user3), 1);
    EXPECT_EQ(sender()->pendingUserCount(), 0);
}

TEST_F(DataSyncRequiredEventTest, TwoCallsWithinTheQuietPeriodGiveOneEventAfterTheSecond)
{
    // The calls come 300 ms apart with no turn of the event loop between them, so nothing can
    // go out in between however slow the machine is.
    sender()->setQuietPeriodInMillis(1000);
    sender()->setMaxDelayInMillis(60000);
    sender()->scheduleForUsers({2});
    QThread::msleep(300);
    sender()->scheduleForUsers({2, 3});
    // The first call's deadline (700 ms from here) has passed; the quiet period restarted with
    // the second.
    EXPECT_GE(millisUntilFirstSync(m_user2), 900);
    test_support::runEventLoopFor(300);
    EXPECT_EQ(syncsOf(m_user2), 1);
    EXPECT_EQ(syncsOf(m_user3), 1);
}

TEST_F(DataSyncRequiredEventTest, SteadyStreamStillSendsWithinTheCap)
{
    // A call every 50 ms or so, far within a quiet period of 10 s however slow the loop is:
    // only the cap of a second lets the events out.
    sender()->setQuietPeriodInMillis(10000);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> arrivals;
    while (arrivals.size() < 2) {
        ASSERT_LT(clock.elapsed(), 60000) << "a stream of changes postponed the event for ever";
        sender()->scheduleForUsers({2});
        test_support::runEventLoopFor(50);
        while (arrivals.size() < syncsOf(m_user2))
            arrivals.append(clock.elapsed());
    }
    // One per cap: the first a cap after the stream began, the next a cap after that (the
    // timer may fire up to 25 ms early).
    EXPECT_GE(arrivals.at(0), 950);
    EXPECT_GE(arrivals.at(1), 1900);
}

TEST_F(DataSyncRequiredEventTest, UserWithoutSessionIsNotRemembered)
{
    sender()->scheduleForUsers({2, 4});
    ASSERT_GE(millisUntilFirstSync(m_user2), 0);
    EXPECT_EQ(sender()->pendingUserCount(), 0);

    // User 4 logs in later: the next event for others does not reach it.
    user_session_test::SessionTestClient *user4 = m_bed->connectUser(4);
    m_bed->settleAndMark();
    sender()->scheduleForUsers({3});
    ASSERT_GE(millisUntilFirstSync(m_user3), 0);
    test_support::runEventLoopFor(200);
    EXPECT_EQ(syncsOf(user4), 0);
    EXPECT_EQ(syncsOf(m_user2), 0);
}

// A membership change syncs the user's co-members that are connected, found as events'
// recipients are: with few users connected, only those are named, so that a room of the whole
// organisation does not make every account pending; either way the same users are synced.
TEST_F(DataSyncRequiredEventTest, AMembershipChangeSyncsTheConnectedCoMembersHoweverTheyAreFound)
{
    // User 4, without a session, joins room 10: users 2 and 3 are connected, 2, 3 and 4 are
    // co-members.
    m_bed->engine()->userToRoomRelationEngine()->createUserToRoomRelation(
        UserToRoomRelation(4, 10, UserToRoomRelationProperties()));
    m_bed->settleAndMark();
    using Lookup = TcpConnectionFinder::MemberLookup;
    struct Case
    {
        const char *name;
        Lookup lookup;
        qsizetype pending;
    };
    const Case cases[] = {
        {"cheaper: the 2 connected users against 3 members", Lookup::Cheaper, 2},
        {"connected users", Lookup::ConnectedUsers, 2},
        {"members", Lookup::Members, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Lookup previous = TcpConnectionFinder::memberLookup();
        UserToRoomRelationProperties pinned;
        pinned.m_isPinned = true;
        const std::function<void()> changes[] = {
            [&] {
                m_bed->engine()->userToRoomRelationEngine()->updateUserToRoomRelation(
                    UserToRoomRelation(3, 10, pinned));
            },
            // A change of the room itself syncs its members the same way.
            [&] {
                RoomEngine *rooms = m_bed->engine()->roomEngine();
                Room room = rooms->roomByRoomId(10);
                room.setRoomName(room.roomName() + QStringLiteral("!"));
                rooms->updateRoom(room);
            },
        };
        for (const std::function<void()> &change : changes) {
            TcpConnectionFinder::setMemberLookup(c.lookup);
            change();
            TcpConnectionFinder::setMemberLookup(previous);
            EXPECT_EQ(sender()->pendingUserCount(), c.pending);
            ASSERT_GE(millisUntilFirstSync(m_user2), 0);
            ASSERT_GE(millisUntilFirstSync(m_user3), 0);
            m_bed->settle(200);
            EXPECT_EQ(syncsOf(m_user2), 1);
            EXPECT_EQ(syncsOf(m_user3), 1);
            EXPECT_EQ(sender()->pendingUserCount(), 0);
            m_bed->mark();
        }
    }
}

} // namespace
