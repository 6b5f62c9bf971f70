/*
 * Exercises the user engine's creation, updates, delayed and direct deletion, and membership
 * lookups against a real storage. The tests go through the engine and then compare three traces:
 * the recorded events, the logged lines and the committed rows. Rows are read back after
 * finishTurn(), while events and log lines are checked without it. Refused calls are expected to
 * leave a critical log line and no event, so the event lists also prove what did not happen. Tests
 * of the delayed deletion first rebuild the engine with a short delay, then run the event loop so
 * that the timers can fire.
 */
#include "UserEngine.h"
#include "AttachmentUploadTask.h"
#include "AttachmentUploadTaskDao.h"
#include "EngineTestFixture.h"
#include "UserDao.h"
#include "UserPicture.h"
#include "UserPictureDao.h"
#include "UserSessionSnapshot.h"
#include "UserSessionSnapshotEngine.h"
#include "UserUpdatedEngineEvent.h"

#include "test_support/EventLoopWaiter.h"

namespace {

class UserEngineTest : public EngineTestFixture
{
protected:
    // Asked from engine() on each use, so that no test holds on to a pointer from before
    // shortenDeletionDelay() rebuilt the engine.
    UserEngine *users() const { return engine()->userEngine(); }

    // Password, properties and both timestamps are fixed, so a test can build the same user a
    // second time and compare it with the stored one.
    static User makeUser(
        qint64 userId, const QString &userName, const UserStatus &status = UserStatus::Active)
    {
        return User(userId, userName, User::hashPassword("secret"), status, false, UserProperties(), 10, 20);
    }

    // Starts from the stored user, so that an update made with the result changes the status and
    // carries the other fields over. The user must already exist.
    User withStatus(qint64 userId, const UserStatus &status)
    {
        User user = users()->userByUserId(userId);
        user.setStatus(status);
        return user;
    }

    // Rows read as id|name|status, where 0 is Active and 1 is Suspended: "2|renamed|1" is user 2,
    // renamed and suspended.
    QStringList committedUsers()
    {
        return committedRows("SELECT USER_ID, USER_NAME, ACCOUNT_STATUS FROM USER ORDER BY 1");
    }

    // Rebuilds the engine with a short delay before a requested deletion.
    void shortenDeletionDelay()
    {
        EngineTimings timings;
        // The fixed waits in the tests, 200 ms and 100 ms, are chosen longer than this delay;
        // raise it and they no longer give a stray deletion time to show.
        timings.userDeletionDelay = std::chrono::milliseconds(50);
        recreateEngine(timings);
    }
};

TEST_F(UserEngineTest, CreationRefusesATakenIdOrName)
{
    addUser(1);
    // Each refused call breaks one rule: this one has a taken id with a free name, the next a free
    // id with the taken name.
    users()->createUser(makeUser(1, "other"));
    users()->createUser(makeUser(2, "user1"));
    EXPECT_TRUE(m_events.records().isEmpty());
    EXPECT_EQ(logLines(QtCriticalMsg),
        (QStringList {"User already exists with userId= 1", "User already exists with userName= \"user1\""}));

    // Names compare exactly, as the table's unique names do.
    users()->createUser(makeUser(2, "User1"));
    EXPECT_EQ(m_events.summaries(), QStringList {"UserCreatedEngineEvent(2)"});
    EXPECT_EQ(users()->userByUserId(2), makeUser(2, "User1"));
    finishTurn();
    EXPECT_EQ(committedUsers(), (QStringList {"1|user1|0", "2|User1|0"}));
}

TEST_F(UserEngineTest, UpdateRefusesAMissingIdOrATakenName)
{
    shortenDeletionDelay();
    addUser(1);
    addUser(2);
    // DeletionInProgress on a missing user checks that the refusal comes before a deletion is
    // scheduled; the count at the end of the test depends on it.
    users()->updateUser(makeUser(7, "user7", UserStatus::DeletionInProgress));
    users()->updateUser(makeUser(2, "user1"));
    EXPECT_EQ(logLines(QtCriticalMsg),
        (QStringList {"\"User not found by userId=7.\"", "User already exists with userName= \"user1\""}));

    // Must be read before the update, because the expected event text holds both the new and the
    // old user.
    const User oldUser = users()->userByUserId(2);
    users()->updateUser(makeUser(2, "renamed", UserStatus::Suspended));
    ASSERT_EQ(m_events.records().size(), 1);
    EXPECT_EQ(m_events.records().first().text,
        UserUpdatedEngineEvent(makeUser(2, "renamed", UserStatus::Suspended), oldUser).toString());
    finishTurn();
    EXPECT_EQ(committedUsers(), (QStringList {"1|user1|0", "2|renamed|1"}));
    // The refused update of a missing id started no deletion.
    test_support::runEventLoopFor(200);
    // A timer started for user 7 would have run out by now and added a third critical line, "User
    // not found".
    EXPECT_EQ(logLines(QtCriticalMsg).size(), 2);
}

TEST_F(UserEngineTest, DeletionInProgressDeletesAfterTheDelay)
{
    shortenDeletionDelay();
    addUser(1);
    addUser(3, true);
    users()->updateUser(withStatus(1, UserStatus::DeletionInProgress));
    // A second request for the same user: its timer finds the user gone.
    users()->updateUser(withStatus(1, UserStatus::DeletionInProgress));
    EXPECT_EQ(m_events.summaries(), (QStringList {"UserUpdatedEngineEvent(1)", "UserUpdatedEngineEvent(1)"}));

    // The line awaited comes from the second timer, so the first deletion is already complete when
    // it appears. The 30000 ms are an upper limit, not a fixed wait.
    ASSERT_TRUE(
        test_support::runEventLoopUntil([this] { return logLines(QtCriticalMsg).size() == 1; }, 30000));
    EXPECT_EQ(logLines(QtCriticalMsg), QStringList {"\"User not found by userId=1.\""});
    // Skips the two update events. User 3 shares no room with user 1 and is notified as an
    // administrator.
    EXPECT_EQ(m_events.summaries().mid(2),
        (QStringList {"UserPictureDeletedEngineEvent[m_userId=1]",
            "UserDeletedEngineEvent[m_userId=1, m_deletedAttachmentIds.size()=0, m_usersToNotify={3}]"}));
    finishTurn();
    EXPECT_EQ(committedUsers(), QStringList {"3|user3|0"});
}

// Set back to Suspended before the timer fires, the user stays.
TEST_F(UserEngineTest, ADeletionWithdrawnInTimeDeletesNothing)
{
    shortenDeletionDelay();
    addUser(1);
    users()->updateUser(withStatus(1, UserStatus::DeletionInProgress));
    users()->updateUser(withStatus(1, UserStatus::Suspended));
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [this] { return m_log.contains(QtInfoMsg, "User deletion cancelled"); }, 30000));
    // Twice the deletion delay, so that a deletion following the cancellation would still be seen.
    test_support::runEventLoopFor(100);
    EXPECT_EQ(m_events.summaries(), (QStringList {"UserUpdatedEngineEvent(1)", "UserUpdatedEngineEvent(1)"}));
    EXPECT_EQ(logLines(QtInfoMsg).size(), 1);
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty());
    finishTurn();
    EXPECT_EQ(committedUsers(), QStringList {"1|user1|1"});
}

TEST_F(UserEngineTest, DeletingAUserWithNothingNotifiesTheAdministrators)
{
    addUser(1);
    addUser(2, true);
    addUser(3, true);
    users()->deleteUserByUserId(1);
    // Repeating the call shows that a missing user is logged and yields no further events.
    users()->deleteUserByUserId(1);
    EXPECT_EQ(m_events.summaries(),
        (QStringList {"UserPictureDeletedEngineEvent[m_userId=1]",
            "UserDeletedEngineEvent[m_userId=1, m_deletedAttachmentIds.size()=0, m_usersToNotify={2,3}]"}));
    EXPECT_EQ(logLines(QtCriticalMsg), QStringList {"\"User not found by userId=1.\""});
    EXPECT_TRUE(users()->userByUserId(1).isNull());
}

// A user with kept sessions (a phone, a browser) is deleted with their rows, which refer to
// the user's row; the other users' rows stay.
TEST_F(UserEngineTest, DeletingAUserRemovesItsKeptSessions)
{
    addUser(1);
    addUser(2);
    UserSessionSnapshotEngine *snapshots = engine()->userSessionSnapshotEngine();
    snapshots->createOrUpdateUserSessionSnapshot(
        UserSessionSnapshot(QByteArray(32, 'a'), 1, UserSessionSnapshotProperties(), 1000));
    snapshots->createOrUpdateUserSessionSnapshot(
        UserSessionSnapshot(QByteArray(32, 'b'), 1, UserSessionSnapshotProperties(), 1000));
    snapshots->createOrUpdateUserSessionSnapshot(
        UserSessionSnapshot(QByteArray(32, 'c'), 2, UserSessionSnapshotProperties(), 1000));
    finishTurn();
    // Confirms that both rows of user 1 exist first; otherwise their absence after the deletion
    // would prove nothing.
    ASSERT_EQ(committedRows("SELECT USER_ID FROM USER_SESSION_SNAPSHOT ORDER BY USER_ID"),
        (QStringList {"1", "1", "2"}));
    users()->deleteUserByUserId(1);
    finishTurn();
    EXPECT_TRUE(users()->userByUserId(1).isNull());
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM USER WHERE USER_ID = 1"), 0);
    EXPECT_EQ(committedRows("SELECT USER_ID FROM USER_SESSION_SNAPSHOT"), QStringList {"2"});
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty());
}

// User 1 shares the private room 10 with user 2 and the public room 11 with user 4; user 3 is
// an administrator. The private room goes for both; the public room and the others' messages
// in it stay.
TEST_F(UserEngineTest, DeletingAUserRemovesThePrivateRoomsAndNotifiesThePeers)
{
    for (qint64 userId = 1; userId <= 4; ++userId)
        addUser(userId, userId == 3);
    addRoom(10, RoomType::Private);
    addRoom(11, RoomType::Public);
    addMember(1, 10);
    addMember(2, 10);
    addMember(1, 11);
    addMember(4, 11);
    addTextMessage(101, 1, 10);
    addTextMessage(102, 2, 10);
    addTextMessage(111, 1, 11);
    addTextMessage(112, 4, 11);
    addAttachment(901, 101, 10);
    addAttachment(902, 102, 10);
    addAttachment(911, 111, 11);
    addAttachment(912, 112, 11);
    storage()->attachmentUploadTaskDao()->insertOrReplaceAttachmentUploadTask(
        AttachmentUploadTask(911, "/up", AttachmentUploadTaskState::Active));
    // Stores a picture so that the final count of zero shows a real removal.
    storage()->userPictureDao()->insertOrReplaceUserPicture(UserPicture(1, "png", {}, 1, 1));
    finishTurn();

    users()->deleteUserByUserId(1);

    // Three attachments go: the user event's two match user 1's own 901 and 911, which leaves 902
    // for the room event. The last event still names 2 and 4, although their shared memberships
    // with user 1 went earlier, plus administrator 3 and user 1 himself.
    EXPECT_EQ(m_events.summaries(),
        (QStringList {"AttachmentUploadTaskDeletedEngineEvent(911)",
            "RoomPictureDeletedEngineEvent[m_roomId=10]",
            "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=10, m_usersToNotify={1,2}]",
            "UserToRoomRelationDeletedEngineEvent[m_userId=2, m_roomId=10, m_usersToNotify={1,2}]",
            "RoomDeletedEngineEvent[m_roomId=10, m_deletedAttachmentIds.size()=1, m_usersToNotify={1,2}]",
            "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=11, m_usersToNotify={1,4}]",
            "UserPictureDeletedEngineEvent[m_userId=1]",
            "UserDeletedEngineEvent[m_userId=1, m_deletedAttachmentIds.size()=2, "
            "m_usersToNotify={1,2,3,4}]"}));
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty());
    finishTurn();
    EXPECT_EQ(committedUsers(), (QStringList {"2|user2|0", "3|user3|0", "4|user4|0"}));
    EXPECT_EQ(committedRows("SELECT ROOM_ID FROM ROOM"), QStringList {"11"});
    EXPECT_EQ(committedRows("SELECT USER_ID, ROOM_ID FROM USER_TO_ROOM_RELATION"), QStringList {"4|11"});
    EXPECT_EQ(committedRows("SELECT TEXT_MESSAGE_ID FROM TEXT_MESSAGE"), QStringList {"112"});
    EXPECT_EQ(committedRows("SELECT ATTACHMENT_ID FROM ATTACHMENT"), QStringList {"912"});
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM ATTACHMENT_UPLOAD_TASK"), 0);
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM USER_PICTURE"), 0);
}

TEST_F(UserEngineTest, MembershipQueries)
{
    for (qint64 userId = 1; userId <= 4; ++userId)
        addUser(userId, userId >= 3);
    addRoom(10);
    addMember(1, 10);
    addMember(2, 10);
    EXPECT_EQ(users()->nextUserId(), 1); // the counter is apart from the rows written directly

    // An administrator without rooms hears of himself and the other administrators.
    EXPECT_EQ(users()->adminAndCoMemberUserIdsByUserId(3), (FlatSet<qint64> {3, 4}));
    // Users 1 and 2 come from room 10, users 3 and 4 from being administrators.
    EXPECT_EQ(users()->adminAndCoMemberUserIdsByUserId(1), (FlatSet<qint64> {1, 2, 3, 4}));
    EXPECT_EQ(users()->userIdsByRoomId(10), (FlatSet<qint64> {1, 2}));
    EXPECT_EQ(users()->usersByRoomId(10).userIds(), (FlatSet<qint64> {1, 2}));
    EXPECT_TRUE(users()->usersByRoomId(99).isEmpty());
    // The unknown id 9 is left out of the result without failing the lookup.
    EXPECT_EQ(users()->usersByUserIds({2, 4, 9}).userIds(), (FlatSet<qint64> {2, 4}));
    EXPECT_EQ(users()->allUsers().size(), 4);
    EXPECT_EQ(users()->userByUserName("user2").userId(), 2);
    EXPECT_TRUE(users()->userByUserName("USER2").isNull());
}

} // namespace
