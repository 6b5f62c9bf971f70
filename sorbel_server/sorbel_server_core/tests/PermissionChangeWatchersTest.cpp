/*
 * Checks what follows when rights are withdrawn: intercom summaries of live sessions lose the
 * rooms no longer granted, and forced password changes are cleared once users may not change
 * passwords. The first happens within the call that makes the change, so those tests compare
 * summaries straight after it. The second is a walk over the accounts in later turns of the event
 * loop, so those tests run the loop and count update events. The fixture serves the tests with
 * connected sessions; the two walk tests build their own server with thousands of accounts or
 * several slices of them.
 */
#include "Engine.h"
#include "EngineEventTestSupport.h"
#include "GlobalPermissions.h"
#include "RoomEngine.h"
#include "RoomPermissions.h"
#include "SQLiteDatabase.h"
#include "ServerPropertyEngine.h"
#include "SmtpServerOptions.h"
#include "UserEngine.h"
#include "UserIntercomSummary.h"
#include "UserSessionTestSupport.h"
#include "UserSliceWalk.h"
#include "UserToRoomRelationEngine.h"
#include "UserUpdatedEngineEvent.h"
#include "engine_events/UserIntercomSummaryFilter.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

using client_server_protocol::NetworkMessageType;

// Users 2 and 3 share public rooms 10 and 11; user 4 is alone in rooms 12 and 13. The sessions
// of 2 and 3 name 10, 11 and 12 in every set of their summaries; neither holds a right in 12,
// so every re-check of a session shows.
class PermissionChangeWatchersTest : public ::testing::Test
{
protected:
    // Called by the tests rather than from SetUp, so that a test with a table of cases can start
    // each from a fresh server. A further call replaces the bed and fetches the clients and
    // sessions anew; pointers kept from the earlier bed must not be used after it.
    void setUpBed()
    {
        m_bed = std::make_unique<engine_event_test::EventTestBed>();
        for (qint64 userId = 2; userId <= 4; ++userId)
            m_bed->server()->createUser(userId);
        m_bed->server()->createRoom(10, {2, 3});
        m_bed->server()->createRoom(11, {2, 3});
        m_bed->server()->createRoom(12, {4});
        m_bed->server()->createRoom(13, {4});
        m_client2 = m_bed->connectUser(2);
        m_client3 = m_bed->connectUser(3);
        m_session2 = m_bed->sessionOf(m_client2);
        m_session3 = m_bed->sessionOf(m_client3);
        m_session2->setUserIntercomSummary(summary(2, {10, 11, 12}));
        m_session3->setUserIntercomSummary(summary(3, {10, 11, 12}));
        // Marks the point from which received messages are counted, so that what connecting and
        // creating the rooms sent does not show up in a test.
        m_bed->settleAndMark();
    }

    void TearDown() override { m_bed.reset(); }

    // The same rooms go into all four sets, so a right that governs one set shows as a difference
    // in that set alone.
    static UserIntercomSummary summary(qint64 userId, const FlatSet<qint64> &rooms)
    {
        return UserIntercomSummary(userId, rooms, rooms, rooms, rooms);
    }

    Engine *engine() const { return m_bed->engine(); }

    std::unique_ptr<engine_event_test::EventTestBed> m_bed;
    // These point into the current bed and are valid until it is replaced or reset.
    user_session_test::SessionTestClient *m_client2 = nullptr;
    user_session_test::SessionTestClient *m_client3 = nullptr;
    UserSession *m_session2 = nullptr;
    UserSession *m_session3 = nullptr;
};

TEST_F(PermissionChangeWatchersTest, FilterKeepsOnlyGrantedRoomsPerSet)
{
    setUpBed();
    RoomPermissions noTalk;
    noTalk.m_canIntercomTalk = PermissionState::Denied;
    engine()->serverPropertyEngine()->setBasicPublicRoomPermissions(noTalk);
    // Room 12 goes from every set because user 2 is no member of it, while room 10 loses just the
    // set that depends on talking.
    EXPECT_EQ(filterUserIntercomSummaryByPermissions(engine(), summary(2, {10, 12})),
        UserIntercomSummary(2, {10}, {}, {10}, {10}));
    // Filtering must not turn a null summary into an empty one that counts as present.
    EXPECT_TRUE(filterUserIntercomSummaryByPermissions(engine(), UserIntercomSummary()).isNull());
}

TEST_F(PermissionChangeWatchersTest, IntercomSummariesShrinkWhereTheChangeApplies)
{
    struct Case
    {
        const char *name;
        std::function<void(Engine *)> change;
        UserIntercomSummary expected2;
        UserIntercomSummary expected3;
    };
    // Room 12 is the tell-tale: a summary that still names it was not checked again, and one that
    // lost it was, even if the change itself took nothing away. Each expectation therefore says
    // both whom a change concerns and what it costs him.
    const std::vector<Case> cases = {
        {"screen sharing denied",
            [](Engine *engine) {
                // Screen sharing has no part in the summaries, so nobody is checked and both keep
                // room 12.
                RoomPermissions permissions;
                permissions.m_canShareScreen = PermissionState::Denied;
                engine->serverPropertyEngine()->setBasicPublicRoomPermissions(permissions);
            },
            summary(2, {10, 11, 12}), summary(3, {10, 11, 12})},
        {"SMTP options",
            [](Engine *engine) {
                engine->serverPropertyEngine()->setSmtpServerOptions(
                    SmtpServerOptions(QStringLiteral("smtp.example"), 25, {}, {}, QStringLiteral("s@example"),
                        {}, false, true));
            },
            summary(2, {10, 11, 12}), summary(3, {10, 11, 12})},
        {"membership created for user 3",
            [](Engine *engine) {
                // The new membership is in room 13, which no summary names, yet user 3 is checked
                // as a whole and loses room 12. User 2 is not concerned and keeps it.
                engine->userToRoomRelationEngine()->createUserToRoomRelation(UserToRoomRelation(3, 13, {}));
            },
            summary(2, {10, 11, 12}), summary(3, {10, 11})},
        {"membership updated for user 2",
            [](Engine *engine) {
                // Pinning changes no right, but any update of a membership leads to a check of
                // that user: 10 and 11 stay, 12 goes.
                UserToRoomRelationProperties pinned;
                pinned.m_isPinned = true;
                engine->userToRoomRelationEngine()->updateUserToRoomRelation(
                    UserToRoomRelation(2, 10, pinned));
            },
            summary(2, {10, 11}), summary(3, {10, 11, 12})},
        {"talk denied in public rooms",
            [](Engine *engine) {
                // The basic permissions hold for all public rooms, so both users are checked: 12
                // leaves every set, and the set for talking is emptied of 10 and 11 too.
                RoomPermissions permissions;
                permissions.m_canIntercomTalk = PermissionState::Denied;
                engine->serverPropertyEngine()->setBasicPublicRoomPermissions(permissions);
            },
            UserIntercomSummary(2, {10, 11}, {}, {10, 11}, {10, 11}),
            UserIntercomSummary(3, {10, 11}, {}, {10, 11}, {10, 11})},
        {"membership deleted",
            [](Engine *engine) {
                // User 2 loses 11 with the membership and 12 through the check, which leaves 10.
                // User 3 is still a member of 11 and is not checked.
                engine->userToRoomRelationEngine()->deleteUserToRoomRelationByUserIdAndRoomId(2, 11);
            },
            summary(2, {10}), summary(3, {10, 11, 12})},
        {"room deleted", [](Engine *engine) { engine->roomEngine()->deleteRoomByRoomId(10); },
            summary(2, {11}), summary(3, {11})},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh server for each case: the changes would otherwise add up, and room 12 would be
        // gone after the first check.
        setUpBed();
        // Created after the summaries were set, so that setting them is not recorded as an
        // announcement.
        user_session_test::PoolSignalRecorder signalRecorder(m_bed->server()->pool());
        testCase.change(engine());
        // Compared without running the event loop in between: the summaries must have shrunk by
        // the time the change returns.
        EXPECT_EQ(m_session2->userIntercomSummary(), testCase.expected2);
        EXPECT_EQ(m_session3->userIntercomSummary(), testCase.expected3);
        // A session that changed announced it (a room deletion removes its members one by one);
        // one that did not stayed silent.
        EXPECT_EQ(signalRecorder.signalsOf(m_session2).contains(QStringLiteral("intercomSummary")),
            testCase.expected2 != summary(2, {10, 11, 12}));
        EXPECT_EQ(signalRecorder.signalsOf(m_session3).contains(QStringLiteral("intercomSummary")),
            testCase.expected3 != summary(3, {10, 11, 12}));
    }
}

TEST_F(PermissionChangeWatchersTest, RemovedMemberLosesTheRoomAndCoMembersHearOfIt)
{
    setUpBed();
    engine()->userToRoomRelationEngine()->deleteUserToRoomRelationByUserIdAndRoomId(2, 11);
    EXPECT_FALSE(m_session2->userIntercomSummary().roomIdsToStreamAudioTo().contains(11));
    // The summary is cut at once, but the notice to user 3, who shares room 11, arrives over the
    // connection and needs the event loop. Exactly one event is expected for the one removal.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return m_bed->receivedSinceMark(m_client3, NetworkMessageType::DataSyncRequiredEvent).size() == 1;
    }));
}

// Only the sessions whose summaries name a room are checked again: the others, however many,
// have nothing to lose.
TEST_F(PermissionChangeWatchersTest, ARemovalChecksOnlyTheSessionsWithASummary)
{
    setUpBed();
    constexpr int SilentSessions = 20;
    std::vector<user_session_test::SessionTestClient *> silent;
    // User 4's sessions get no summary, so they add to the sessions in the pool but not to those
    // with intercom.
    for (int index = 0; index < SilentSessions; ++index)
        silent.push_back(m_bed->connectUser(4));
    m_bed->settleAndMark();
    const UserSessionPool *pool = m_bed->server()->pool();
    ASSERT_EQ(pool->userSessionsWithIntercom(), (QList<UserSession *> {m_session2, m_session3}));
    const qint64 visitsBefore = pool->sessionVisits();
    engine()->userToRoomRelationEngine()->deleteUserToRoomRelationByUserIdAndRoomId(2, 11);
    EXPECT_EQ(m_session2->userIntercomSummary(), summary(2, {10}));
    // A walk over all sessions would visit at least these twenty; the two sessions with a summary
    // leave ample room below that bound.
    EXPECT_LT(pool->sessionVisits() - visitsBefore, SilentSessions)
        << "the removal visited the sessions without a summary";
}

TEST_F(PermissionChangeWatchersTest, WithdrawnPasswordChangeClearsForcedChanges)
{
    setUpBed();
    UserEngine *users = engine()->userEngine();
    for (const qint64 userId : {2, 3}) {
        User user = users->userByUserId(userId);
        UserProperties properties = user.properties();
        properties.m_isUserForcedToChangeItsPassword = true;
        user.setProperties(properties);
        // A time far in the past makes an update by the watcher plain: the new time must be no
        // earlier than the start of the case.
        user.setLastModifiedUtcMillis(1000);
        users->updateUser(user);
    }
    // User 4 is not forced, so clearing the flags must not write his account at all; his time of
    // modification would give that away.
    const qint64 untouchedModified = users->userByUserId(4).lastModifiedUtcMillis();
    GlobalPermissions permissions;
    permissions.m_canChangePassword = PermissionState::Granted;

    // The cases run in this order on one server, each starting from the state the last one left.
    // Granting the right again therefore finds the flags cleared and must not bring them back.
    struct Case
    {
        const char *name;
        PermissionState canChangePassword;
        bool forcedAfterwards;
    };
    // Inherited resolves to Granted like the built-in default: nothing changes until Denied.
    for (const Case &testCase : {Case {"granted", PermissionState::Granted, true},
             Case {"inherited", PermissionState::Inherited, true},
             Case {"denied", PermissionState::Denied, false},
             Case {"granted again", PermissionState::Granted, false}}) {
        SCOPED_TRACE(testCase.name);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        permissions.m_canChangePassword = testCase.canChangePassword;
        engine()->serverPropertyEngine()->setBasicGlobalPermissions(permissions);
        if (testCase.canChangePassword == PermissionState::Denied) {
            // Just the denial has something to wait for, since the flags are cleared in turns
            // after the change. In the other cases the flags are read at once.
            ASSERT_TRUE(test_support::runEventLoopUntil([&] {
                return !users->userByUserId(2).properties().m_isUserForcedToChangeItsPassword
                    && !users->userByUserId(3).properties().m_isUserForcedToChangeItsPassword;
            })) << "the forced changes were not cleared";
        }
        for (const qint64 userId : {2, 3}) {
            const User user = users->userByUserId(userId);
            EXPECT_EQ(user.properties().m_isUserForcedToChangeItsPassword, testCase.forcedAfterwards);
            if (testCase.canChangePassword == PermissionState::Denied) {
                EXPECT_GE(user.lastModifiedUtcMillis(), before);
            }
        }
        EXPECT_EQ(users->userByUserId(4).lastModifiedUtcMillis(), untouchedModified);
    }
    // The cleared flags do not end the sessions.
    test_support::runEventLoopFor(1200);
    EXPECT_TRUE(m_client2->isConnected());
}

// However many accounts there are, the flags are cleared a slice of accounts per turn of the
// event loop, none within the change of the permission itself, and each exactly once.
TEST(CanUsersChangePasswordChangeWatcherTest, WithdrawalClearsTheFlagsASliceAtATime)
{
    constexpr qint64 AccountCount = 2500;
    engine_event_test::EventTestBed bed;
    UserEngine *users = bed.engine()->userEngine();
    UserProperties forced;
    forced.m_isUserForcedToChangeItsPassword = true;
    for (qint64 userId = 1; userId <= AccountCount; ++userId) {
        // User 7 is not forced and stays untouched.
        users->createUser(User(userId, QStringLiteral("user%1").arg(userId), QStringLiteral("hash"),
            UserStatus::Active, false, userId == 7 ? UserProperties() : forced, 1000, 1000));
    }
    // Waits until the creation of the accounts is committed, so that the turns counted below
    // belong to the walk and not to the setup.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !bed.engine()->hasOpenTransaction(); }));

    // The turn in which each user was updated.
    qint64 turn = 0;
    // A timer without delay fires about once per pass of the event loop, so its count tells apart
    // updates made in different turns.
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&turn] { ++turn; });
    turns.start();
    QMap<qint64, int> updatesByTurn;
    QSet<qint64> updatedUserIds;
    QObject context;
    QObject::connect(bed.engine(), &Engine::engineEvent, &context, [&](const EngineEvent &event) {
        if (event.type() != EngineEventType::UserUpdatedEngineEvent)
            return;
        // A turn seen for the first time starts at zero, so the map holds just the turns in which
        // users were updated.
        ++updatesByTurn[turn];
        updatedUserIds.insert(static_cast<const UserUpdatedEngineEvent &>(event).user().userId());
    });

    GlobalPermissions permissions;
    permissions.m_canChangePassword = PermissionState::Denied;
    bed.engine()->serverPropertyEngine()->setBasicGlobalPermissions(permissions);
    // The loop has not run since the connection was made, so anything counted here would have been
    // updated inside the call itself.
    EXPECT_TRUE(updatesByTurn.isEmpty()) << "users were updated within the change of the permission";
    // All accounts but user 7 are forced, which makes 2499. The set counts users and not updates,
    // so a repeated update would not end the wait early.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return updatedUserIds.size() == AccountCount - 1; }))
        << "updated " << updatedUserIds.size() << " of " << AccountCount - 1 << " forced users";
    EXPECT_GE(updatesByTurn.size(), 3) << "the updates were not spread over a turn per slice";
    for (auto it = updatesByTurn.constBegin(); it != updatesByTurn.constEnd(); ++it)
        EXPECT_LE(it.value(), UserSliceWalk::DefaultSliceRows) << "turn " << it.key();
    // An account without the flag is passed over without a write: no event for it, and its time of
    // modification stays at 1000.
    EXPECT_FALSE(updatedUserIds.contains(7));
    EXPECT_EQ(users->userByUserId(7).lastModifiedUtcMillis(), 1000);
    for (const qint64 userId : {qint64(1), qint64(1000), qint64(1001), AccountCount})
        EXPECT_FALSE(users->userByUserId(userId).properties().m_isUserForcedToChangeItsPassword) << userId;
    // Every update was counted once: the walk visits each account once.
    int updateCount = 0;
    for (const int count : updatesByTurn)
        updateCount += count;
    // With 2499 different users updated, a sum of 2499 leaves no room for a second update of any
    // of them; one repeat would give 2500.
    EXPECT_EQ(updateCount, AccountCount - 1);
}

// The flags are cleared a slice per turn after the withdrawal: a withdrawal rolled back with its
// turn (its COMMIT failed) leaves the permission granted, and the slices of the walk started for
// it that come after the rollback clear nothing (what the walk cleared within the turn went with
// it).
TEST(CanUsersChangePasswordChangeWatcherTest, AWithdrawalRolledBackWithItsTurnClearsNothing)
{
    // Slices enough that some come after the rollback.
    constexpr qint64 AccountCount = 3 * UserSliceWalk::DefaultSliceRows;
    // Declared before the server, so that it is destroyed after it and the database's folder
    // outlasts its use.
    test_support::TemporaryFolder folder;
    user_session_test::SessionTestServer server(folder.path());
    Engine *engine = server.engine();
    UserEngine *users = engine->userEngine();
    UserProperties forced;
    forced.m_isUserForcedToChangeItsPassword = true;
    for (qint64 userId = 1; userId <= AccountCount; ++userId) {
        users->createUser(User(userId, QStringLiteral("user%1").arg(userId), QStringLiteral("hash"),
            UserStatus::Active, false, forced, 1000, 1000));
    }
    // The accounts must be committed first: the rollback below would otherwise take them along
    // with the permission.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !engine->hasOpenTransaction(); }));
    int updates = 0;
    QObject context;
    QObject::connect(engine, &Engine::engineEvent, &context, [&updates](const EngineEvent &event) {
        updates += event.type() == EngineEventType::UserUpdatedEngineEvent ? 1 : 0;
    });

    // Capturing starts before the change so that the failed COMMIT is caught, which is the proof
    // that the rollback came about.
    test_support::LogCapture log;
    GlobalPermissions permissions;
    permissions.m_canChangePassword = PermissionState::Denied;
    engine->serverPropertyEngine()->setBasicGlobalPermissions(permissions);
    // A row the database refuses at COMMIT, in the same turn: the turn is rolled back.
    ASSERT_TRUE(server.database()->isInTransaction());
    // Created inside the turn's own transaction, so the tables vanish with the rollback.
    server.database()->exec("CREATE TABLE SPOIL_P (ID INTEGER PRIMARY KEY)");
    server.database()->exec("CREATE TABLE SPOIL_C (ID INTEGER PRIMARY KEY, "
                            "P INTEGER REFERENCES SPOIL_P(ID) DEFERRABLE INITIALLY DEFERRED)");
    // No parent row 99 exists. As the foreign key is deferred, the insert itself succeeds and the
    // violation comes up at COMMIT, after the permission was changed in the same transaction.
    server.database()->exec("INSERT INTO SPOIL_C VALUES (1, 99)");
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !engine->hasOpenTransaction(); }));
    ASSERT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("COMMIT failed")));
    // The engine's own view of the permissions must have gone back as well, since it is what tells
    // the remaining slices that the withdrawal no longer holds.
    ASSERT_NE(engine->serverPropertyEngine()->basicGlobalPermissions().m_canChangePassword,
        PermissionState::Denied);
    // Updates made before the rollback were undone with it, so counting starts again here.
    updates = 0;

    // The walk's slices, each a turn: every account has been passed long before these end.
    ASSERT_TRUE(user_session_test::passTurns(20));
    EXPECT_EQ(updates, 0) << "accounts were updated after their withdrawal was rolled back";
    // The events show just that nothing was updated after the rollback; reading every account also
    // shows that what the walk cleared before it was restored.
    qint64 forcedCount = 0;
    for (qint64 userId = 1; userId <= AccountCount; ++userId)
        forcedCount += users->userByUserId(userId).properties().m_isUserForcedToChangeItsPassword ? 1 : 0;
    EXPECT_EQ(forcedCount, AccountCount) << "accounts still forced to change their passwords";
}

} // namespace
