/*
 * Puts changes through the engine of a running test server and checks what they do to sessions and
 * connected clients. The first test edits users and watches which sessions end and when, the
 * second creates a user and looks at its rooms and at the sync requests sent, and the third emits
 * attachment events for a message that was never created. Each test connects its clients first and
 * then settles and marks, so that what the setup caused is not counted as an effect of the change.
 */
#include "Attachment.h"
#include "AttachmentDeletedEngineEvent.h"
#include "AttachmentUpdatedEngineEvent.h"
#include "Engine.h"
#include "EngineEventTestSupport.h"
#include "RoomEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"
#include "UserToRoomRelationSet.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

using client_server_protocol::NetworkMessageType;

// Each test gets a bed of its own, with its own server and data folder, so the tests can use the
// same user and room ids without meeting each other's data.
class EngineEventEffectsTest : public ::testing::Test
{
protected:
    void SetUp() override { m_bed = std::make_unique<engine_event_test::EventTestBed>(); }

    Engine *engine() const { return m_bed->engine(); }

    std::unique_ptr<engine_event_test::EventTestBed> m_bed;
};

// A changed name, password or status ends every session of the user about a second later;
// other changes leave them. Each case has its own user with two sessions.
TEST_F(EngineEventEffectsTest, CredentialAndStatusChangesEndTheUsersSessionsASecondLater)
{
    // change edits a local copy of the user; disconnects tells whether both sessions of that user
    // have to end or both have to stay.
    struct Case
    {
        const char *name;
        std::function<void(User *)> change;
        bool disconnects;
    };
    const std::vector<Case> cases = {
        {"user name", [](User *user) { user->setUserName(QStringLiteral("renamed")); }, true},
        {"password", [](User *user) { user->setPasswordHash(QStringLiteral("other-hash")); }, true},
        {"suspended", [](User *user) { user->setStatus(UserStatus::Suspended); }, true},
        {"profile",
            [](User *user) {
                // The current properties are read, changed and written back, so the first name is
                // the one thing that differs.
                UserProperties properties = user->properties();
                properties.m_firstName = QStringLiteral("Ann");
                user->setProperties(properties);
            },
            false},
        {"administrator flag", [](User *user) { user->setIsAdmin(true); }, false},
    };
    std::vector<std::pair<user_session_test::SessionTestClient *, user_session_test::SessionTestClient *>>
        clients;
    // The user of a case is its index plus one: "user name" at index 0 is user 1, "administrator
    // flag" at index 4 is user 5. The loops below rely on the same mapping.
    for (size_t index = 0; index < cases.size(); ++index) {
        const qint64 userId = qint64(index) + 1;
        m_bed->server()->createUser(userId);
        clients.emplace_back(
            m_bed->connectUser(userId), m_bed->connectUser(userId, ClientType::Android, "t"));
    }
    m_bed->settleAndMark(200);

    // When each user's sessions end, on a clock started before the changes.
    QElapsedTimer clock;
    clock.start();
    // Sized up front, one list for each case, because the callbacks below index into it by case.
    std::vector<QList<qint64>> ends(cases.size());
    // Gone before ends and clock: the sessions left at the end no longer report to them.
    QObject watching;
    for (size_t index = 0; index < cases.size(); ++index) {
        for (UserSession *session : m_bed->server()->pool()->userSessionsByUserId(qint64(index) + 1))
            QObject::connect(session, &QObject::destroyed, &watching,
                [&ends, &clock, index] { ends[index].append(clock.elapsed()); });
    }
    // All changes are made before the first wait, so the delays of the different users run side by
    // side and not one after another. The edit touches a local User; the engine learns of it
    // through updateUser.
    for (size_t index = 0; index < cases.size(); ++index) {
        User user = engine()->userEngine()->userByUserId(qint64(index) + 1);
        cases[index].change(&user);
        engine()->userEngine()->updateUser(user);
    }
    for (size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        if (!cases[index].disconnects)
            continue;
        EXPECT_TRUE(clients[index].first->waitDisconnected(30000));
        EXPECT_TRUE(clients[index].second->waitDisconnected(30000));
        EXPECT_TRUE(m_bed->server()->pool()->userSessionsByUserId(qint64(index) + 1).isEmpty());
        // Not before their second is up (a coarse timer may fire up to 5 % early).
        ASSERT_EQ(ends[index].size(), 2);
        // One second less 5 % is 950 ms. Only the lower bound is strict, since a busy machine may
        // end the sessions later, within the 30 s allowed above.
        for (const qint64 end : std::as_const(ends[index]))
            EXPECT_GE(end, 950);
    }
    // By now the ended sessions' timers have fired; the other users' sessions had theirs too,
    // if any, and stay.
    test_support::runEventLoopFor(200);
    // The users who must stay connected are checked last, after the others' sessions have ended
    // and a further 200 ms have gone by. Checked earlier, a wrong disconnect could still have been
    // pending.
    for (size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        if (cases[index].disconnects)
            continue;
        EXPECT_TRUE(ends[index].isEmpty());
        EXPECT_TRUE(clients[index].first->isConnected());
        EXPECT_TRUE(clients[index].second->isConnected());
        EXPECT_FALSE(m_bed->server()->pool()->userSessionsByUserId(qint64(index) + 1).isEmpty());
    }
}

// Rooms 30 (public) and 32 (private) add new users, room 31 does not, so user 7 has to end up in
// exactly 30 and 32.
TEST_F(EngineEventEffectsTest, NewUserJoinsEveryAutoAddRoomAndItsMembersSync)
{
    m_bed->server()->createUser(1);
    m_bed->server()->createUser(2);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    RoomProperties autoAdd;
    autoAdd.m_autoAddNewUsersToThisRoom = true;
    engine()->roomEngine()->createRoom(Room(30, RoomType::Public, QStringLiteral("all"), autoAdd, now, now),
        UserToRoomRelationSet({UserToRoomRelation(1, 30, {})}));
    m_bed->server()->createRoom(31, {2});
    engine()->roomEngine()->createRoom(Room(32, RoomType::Private, QStringLiteral("news"), autoAdd, now, now),
        UserToRoomRelationSet({UserToRoomRelation(1, 32, {})}));
    user_session_test::SessionTestClient *member = m_bed->connectUser(1);
    // User 2 is only in room 31, which the new user does not join, and so must not be told to
    // sync.
    user_session_test::SessionTestClient *other = m_bed->connectUser(2);
    m_bed->settleAndMark();

    m_bed->server()->createUser(7);
    EXPECT_EQ(engine()->userToRoomRelationEngine()->roomIdsByUserId(7), FlatSet<qint64>({30, 32}));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return !m_bed->receivedSinceMark(member, NetworkMessageType::DataSyncRequiredEvent).isEmpty();
    }));
    // The wait above stops at the first event. The extra time lets a second one show up, since
    // user 1 shares both joined rooms with user 7 and must still get one event, not two.
    test_support::runEventLoopFor(200);
    EXPECT_EQ(m_bed->receivedSinceMark(member, NetworkMessageType::DataSyncRequiredEvent).size(), 1);
    EXPECT_TRUE(m_bed->receivedSinceMark(other, NetworkMessageType::DataSyncRequiredEvent).isEmpty());
}

// The events are emitted straight from the engine object, so no attachment has to be stored. User
// 1 is a connected member of room 10, the room the attachment names.
TEST_F(EngineEventEffectsTest, AttachmentChangeOfAMissingMessageLogsAndSendsNothing)
{
    m_bed->server()->createUser(1);
    m_bed->server()->createRoom(10, {1});
    m_bed->connectUser(1);
    m_bed->settleAndMark();
    test_support::LogCapture log;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const Attachment attachment(
        5, 999, 10, AttachmentState::Initial, QStringLiteral("a.txt"), 3, {}, {}, now, now);
    emit engine()->engineEvent(AttachmentUpdatedEngineEvent(attachment, attachment));
    emit engine()->engineEvent(AttachmentDeletedEngineEvent(5, 999));
    test_support::runEventLoopFor(300);
    // One line for the update and one for the deletion.
    EXPECT_EQ(log.linesContaining(QStringLiteral("TextMessage not found by textMessageId=999")).size(), 2);
    EXPECT_EQ(m_bed->countSinceMark(NetworkMessageType::AttachmentChangedEvent), 0);
    EXPECT_EQ(m_bed->countSinceMark(NetworkMessageType::AttachmentDeletedEvent), 0);
}

} // namespace
