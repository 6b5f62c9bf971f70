/*
 * Drives the room engine through the engine that EngineTestFixture provides and checks each
 * outcome from up to three sides: the events recorded in m_events, the critical log lines, and the
 * rows read back from the database. The engine's own queries see a change at once, while committed
 * rows are compared after finishTurn(), so that call has to stand between a write and its row
 * check. RoomEngineTest supplies the users and row helpers; ChatHistoryTest builds on it and adds
 * a room with comments.
 */
#include "RoomEngine.h"
#include "AttachmentUploadTask.h"
#include "AttachmentUploadTaskDao.h"
#include "EngineTestFixture.h"
#include "RoomDao.h"
#include "RoomPicture.h"
#include "RoomPictureDao.h"

namespace {

// Users 1 to 3 are added for each test, which lets the tests use 9 as the id of a user who does
// not exist.
class RoomEngineTest : public EngineTestFixture
{
protected:
    void SetUp() override
    {
        EngineTestFixture::SetUp();
        for (qint64 userId = 1; userId <= 3; ++userId)
            addUser(userId);
    }

    RoomEngine *rooms() const { return engine()->roomEngine(); }

    // Relates every listed user to the same room, so the set agrees with createRoom() for that
    // roomId, and a test that wants a mismatch has to insert it by hand. An empty list gives an
    // empty set.
    static UserToRoomRelationSet membersOf(qint64 roomId, const QList<qint64> &userIds)
    {
        UserToRoomRelationSet relations;
        for (const qint64 userId : userIds)
            relations.insert(UserToRoomRelation(userId, roomId, {}));
        return relations;
    }

    static Room publicRoom(qint64 roomId)
    {
        return Room(roomId, RoomType::Public, "team", RoomProperties(), 5, 6);
    }

    // Sorting by room id keeps the comparison independent of the order of writing. A row reads
    // "10|1": the id, then the stored type, which the tests expect to be 1 for Public and 0 for
    // Private.
    QStringList committedRooms() { return committedRows("SELECT ROOM_ID, ROOM_TYPE FROM ROOM ORDER BY 1"); }
    // Sorted by room first, although the user comes first in the row: users 1 and 2 in rooms 1 and
    // 5 give 1|1, 2|1, 1|5, 2|5.
    QStringList committedMemberships()
    {
        return committedRows("SELECT USER_ID, ROOM_ID FROM USER_TO_ROOM_RELATION ORDER BY ROOM_ID, USER_ID");
    }
};

TEST_F(RoomEngineTest, CreationChecksEveryMembershipFirst)
{
    // The relation of user 1 is valid and that of user 2 names room 11 instead of 10. One wrong
    // relation must refuse the whole creation, not just its own row.
    UserToRoomRelationSet wrongSecond = membersOf(10, {1});
    wrongSecond.insert(UserToRoomRelation(2, 11, {}));
    rooms()->createRoom(publicRoom(10), wrongSecond);
    rooms()->createRoom(publicRoom(10), membersOf(10, {1, 9}));
    rooms()->createRoom(publicRoom(10), UserToRoomRelationSet());
    rooms()->createRoom(Room(), membersOf(0, {1}));
    // None of the four refused calls may announce anything, and each leaves exactly one log line,
    // in call order.
    EXPECT_TRUE(m_events.records().isEmpty());
    EXPECT_EQ(logLines(QtCriticalMsg),
        (QStringList {"Wrong UserToRoomRelation: userToRoomRelation.roomId() != room.roomId()",
            "Wrong UserToRoomRelation: user not found by userId: 9",
            "Wrong userToRoomRelations argument: is empty", "Wrong room argument: " + Room().toString()}));

    // The same room id now succeeds, which shows that the refused attempts left no room 10 behind.
    rooms()->createRoom(publicRoom(10), membersOf(10, {1, 2, 3}));
    // A repeated id is refused even with valid members, and the three memberships of the first
    // call stay as they were.
    rooms()->createRoom(publicRoom(10), membersOf(10, {1}));
    EXPECT_EQ(m_events.summaries(), QStringList {"RoomCreatedEngineEvent[m_roomId=10]"});
    EXPECT_EQ(logLines(QtCriticalMsg).last(), "Room already exists with roomId= 10");
    finishTurn();
    EXPECT_EQ(committedRooms(), QStringList {"10|1"});
    EXPECT_EQ(committedMemberships(), (QStringList {"1|10", "2|10", "3|10"}));
}

TEST_F(RoomEngineTest, PrivateRooms)
{
    addRoom(5, RoomType::Public); // a shared public room is not a private one
    addMember(1, 5);
    addMember(2, 5);
    // The first call creates room 1. The next two are refused, the second of them with the users
    // swapped, because a pair of users counts as the same pair in either order.
    rooms()->createPrivateRoom(1, 2);
    rooms()->createPrivateRoom(1, 2);
    rooms()->createPrivateRoom(2, 1);
    rooms()->createPrivateRoom(3, 3); // refused before an id is drawn
    rooms()->createPrivateRoom(1, 9);
    rooms()->createPrivateRoom(9, 1); // the id is drawn, then createRoom refuses

    EXPECT_EQ(m_events.summaries(), QStringList {"RoomCreatedEngineEvent[m_roomId=1]"});
    EXPECT_EQ(logLines(QtCriticalMsg),
        (QStringList {"Private room already exists", "Private room already exists",
            "Private chat with yourself", "\"User not found by user-id=9\"",
            "Wrong UserToRoomRelation: user not found by userId: 9"}));
    // The lookup ignores the order of the two ids as well. The null results below cover a user
    // paired with himself and two users who share no private room.
    EXPECT_EQ(rooms()->findPrivateRoomByUserIds(2, 1).roomId(), 1);
    EXPECT_TRUE(rooms()->findPrivateRoomByUserIds(1, 1).isNull());
    EXPECT_TRUE(rooms()->findPrivateRoomByUserIds(1, 3).isNull());
    // Ids drawn so far are 1 for the created room and 2 for the refused call with user 9 first, so
    // 3 is next. An id drawn for a refused room is not given out again.
    EXPECT_EQ(rooms()->nextRoomId(), 3);
    const Room room = rooms()->roomByRoomId(1);
    EXPECT_EQ(room.roomType(), RoomType::Private);
    EXPECT_TRUE(room.roomName().isEmpty());
    // A new private room carries the same time in both stamps, so it does not look modified after
    // its creation.
    EXPECT_EQ(room.createdUtcMillis(), room.lastModifiedUtcMillis());
    finishTurn();
    EXPECT_EQ(committedRooms(), (QStringList {"1|0", "5|1"}));
    EXPECT_EQ(committedMemberships(), (QStringList {"1|1", "2|1", "1|5", "2|5"}));
}

TEST_F(RoomEngineTest, QueriesAndUpdate)
{
    addRoom(10, RoomType::Public);
    addRoom(11, RoomType::Private);
    addRoom(12, RoomType::Public);
    addMember(1, 10);
    addMember(1, 11);
    addMember(2, 12);
    // User 1 is in one public and one private room, so the query without a type returns both, and
    // each query with a type must drop one of them.
    EXPECT_EQ(rooms()->roomsByUserId(1).roomIds(), (FlatSet<qint64> {10, 11}));
    EXPECT_EQ(rooms()->roomIdsByUserIdAndRoomType(1, RoomType::Private), FlatSet<qint64> {11});
    EXPECT_EQ(rooms()->roomsByUserIdAndRoomType(1, RoomType::Public).roomIds(), FlatSet<qint64> {10});
    // The unknown id 99 is left out of the result without a log line; the exact log comparison
    // further down would show one.
    EXPECT_EQ(rooms()->roomsByRoomIds({12, 99}).roomIds(), FlatSet<qint64> {12});
    EXPECT_EQ(rooms()->allRooms().roomIds(), (FlatSet<qint64> {10, 11, 12}));
    EXPECT_TRUE(rooms()->isUserRelatedToRoom(1, 11));
    EXPECT_FALSE(rooms()->isUserRelatedToRoom(1, 12));

    rooms()->updateRoom(Room(12, RoomType::Public, "renamed", RoomProperties(), 1, 2));
    // Updating a room that does not exist is refused with a log line. It neither creates room 13
    // nor sends an event.
    rooms()->updateRoom(Room(13, RoomType::Public, "none", RoomProperties(), 1, 2));
    EXPECT_EQ(m_events.summaries(), QStringList {"RoomUpdatedEngineEvent[m_roomId=12]"});
    EXPECT_EQ(logLines(QtCriticalMsg), QStringList {"\"Room not found by roomId=13.\""});
    EXPECT_EQ(rooms()->roomByRoomId(12).roomName(), "renamed");
}

TEST_F(RoomEngineTest, DeletionCascadesAndKeepsTheMembersToNotify)
{
    addRoom(10);
    addRoom(11);
    for (qint64 userId = 1; userId <= 3; ++userId)
        addMember(userId, 10);
    // Room 11, with message 201 and attachment 903, is there to survive: the row checks at the end
    // fail if the deletion reaches beyond room 10.
    addMember(1, 11);
    addTextMessage(101, 1, 10);
    addTextMessage(102, 2, 10, 101);
    addTextMessage(201, 1, 11);
    addAttachment(901, 101, 10);
    addAttachment(902, 102, 10);
    addAttachment(903, 201, 11);
    // Only attachment 902 has an upload task, so one task event is expected although two
    // attachments are deleted.
    storage()->attachmentUploadTaskDao()->insertOrReplaceAttachmentUploadTask(
        AttachmentUploadTask(902, "/up", AttachmentUploadTaskState::Active));
    storage()->roomPictureDao()->insertOrReplaceRoomPicture(RoomPicture(10, "png", {}, 1, 1));

    rooms()->deleteRoomByRoomId(10);
    // The second deletion finds no room: it logs and adds no event to the list below.
    rooms()->deleteRoomByRoomId(10);

    // The order is part of the check: picture, upload task, memberships, and the room last. Each
    // membership event names all of {1,2,3}, so the users to notify must be gathered before the
    // first membership goes; a lookup made after user 1 was removed would give {2,3}.
    EXPECT_EQ(m_events.summaries(),
        (QStringList {"RoomPictureDeletedEngineEvent[m_roomId=10]",
            "AttachmentUploadTaskDeletedEngineEvent(902)",
            "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=10, m_usersToNotify={1,2,3}]",
            "UserToRoomRelationDeletedEngineEvent[m_userId=2, m_roomId=10, m_usersToNotify={1,2,3}]",
            "UserToRoomRelationDeletedEngineEvent[m_userId=3, m_roomId=10, m_usersToNotify={1,2,3}]",
            "RoomDeletedEngineEvent[m_roomId=10, m_deletedAttachmentIds.size()=2, "
            "m_usersToNotify={1,2,3}]"}));
    EXPECT_EQ(logLines(QtCriticalMsg), QStringList {"\"Room not found by roomId=10.\""});
    finishTurn();
    EXPECT_EQ(committedRooms(), QStringList {"11|1"});
    EXPECT_EQ(committedMemberships(), QStringList {"1|11"});
    EXPECT_EQ(committedRows("SELECT TEXT_MESSAGE_ID FROM TEXT_MESSAGE"), QStringList {"201"});
    EXPECT_EQ(committedRows("SELECT ATTACHMENT_ID FROM ATTACHMENT"), QStringList {"903"});
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM ROOM_PICTURE"), 0);
}

// Room 10: top-level messages 101 (created at 1101), 103 (1103) with the comment 104 that
// carries attachment 904, and 105 (1105); comment 102 under 101.
class ChatHistoryTest : public RoomEngineTest
{
protected:
    // finishTurn() closes the set-up, so the messages are already committed when a test starts
    // clearing.
    void SetUp() override
    {
        RoomEngineTest::SetUp();
        addRoom(10);
        addMember(1, 10);
        addMember(2, 10);
        addTextMessage(101, 1, 10);
        addTextMessage(102, 2, 10, 101);
        addTextMessage(103, 1, 10);
        addTextMessage(104, 2, 10, 103);
        addTextMessage(105, 1, 10);
        addAttachment(904, 104, 10);
        finishTurn();
    }

    QStringList committedMessageIds()
    {
        return committedRows("SELECT TEXT_MESSAGE_ID FROM TEXT_MESSAGE ORDER BY 1");
    }
};

TEST_F(ChatHistoryTest, RangesWithoutTopLevelMessagesClearNothing)
{
    rooms()->clearChatHistory(10, TimeRange(5000, 6000)); // no message
    // The first top-level message from 1104 on is 105 and the last one up to 1103 is at most 103,
    // so the lower id lies above the upper one and the range holds nothing.
    rooms()->clearChatHistory(
        10, TimeRange(1104, 1103)); // first after the start lies above the last before the end
    rooms()->clearChatHistory(99, TimeRange(0, 9999));
    EXPECT_TRUE(m_events.records().isEmpty());
    // An empty range is an ordinary case and stays silent; the unknown room is the one call that
    // logs.
    EXPECT_EQ(logLines(QtCriticalMsg), QStringList {"\"Room not found by roomId=99.\""});
    finishTurn();
    EXPECT_EQ(committedMessageIds().size(), 5);
}

// A comment goes with its top-level message whatever its own time; its attachment with it.
TEST_F(ChatHistoryTest, ACommentedMessageGoesWithItsDiscussion)
{
    // Of the top-level messages only 103 (1103) lies in the range, and it takes its comment 104
    // along. Comment 102 stays because its top-level message 101 (1101) lies before the range.
    rooms()->clearChatHistory(10, TimeRange(1102, 1104));
    EXPECT_EQ(m_events.summaries(),
        QStringList {"ChatHistoryClearedEngineEvent[m_roomId=10, m_deletedAttachmentIds.size()=1, "
                     "m_usersToNotify={1,2}]"});
    finishTurn();
    EXPECT_EQ(committedMessageIds(), (QStringList {"101", "102", "105"}));
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM ATTACHMENT"), 0);
}

// In parts, the range of top-level messages fixed at the start is cleared discussion first (a
// reply to a comment before the comment), each call announcing what it deleted and telling how
// many are left.
TEST_F(ChatHistoryTest, ClearingInParts)
{
    // Adds a third level, 103 with comment 104 with reply 106, so the order of deletion within a
    // discussion becomes visible.
    addTextMessage(106, 2, 10, 104);
    finishTurn();
    // The range spans the top-level messages 103 and 105. With 104 and 106 below 103 there are
    // four messages to delete.
    const EntityIdRange range = rooms()->chatHistoryIdRange(10, TimeRange(1102, 1106));
    // The limit counts messages, not discussions: 106 and 104 go first, and 103 and 105 are the 2
    // left. A message is thus not removed before what hangs below it.
    EXPECT_EQ(rooms()->clearChatHistoryPartly(10, range, 2), 2);
    finishTurn();
    EXPECT_EQ(committedMessageIds(), (QStringList {"101", "102", "103", "105"}));
    // A limit of 0 still deletes one message, taking the count from 2 to 1, so a caller that
    // repeats the call until it returns 0 comes to an end.
    EXPECT_EQ(rooms()->clearChatHistoryPartly(10, range, 0), 1);
    EXPECT_EQ(rooms()->clearChatHistoryPartly(10, range, 10), 0);
    // Nothing is left in the range, so this call and the one with the empty range return 0 and
    // send no event: five calls, three events.
    EXPECT_EQ(rooms()->clearChatHistoryPartly(10, range, 10), 0);
    EXPECT_EQ(rooms()->clearChatHistoryPartly(10, EntityIdRange(), 10), 0);
    // Attachment 904 belongs to comment 104, which went in the first part, so the first event
    // counts 1 and the later ones 0.
    EXPECT_EQ(m_events.summaries(),
        (QStringList {"ChatHistoryClearedEngineEvent[m_roomId=10, m_deletedAttachmentIds.size()=1, "
                      "m_usersToNotify={1,2}]",
            "ChatHistoryClearedEngineEvent[m_roomId=10, m_deletedAttachmentIds.size()=0, "
            "m_usersToNotify={1,2}]",
            "ChatHistoryClearedEngineEvent[m_roomId=10, m_deletedAttachmentIds.size()=0, "
            "m_usersToNotify={1,2}]"}));
    finishTurn();
    EXPECT_EQ(committedMessageIds(), (QStringList {"101", "102"}));
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM ATTACHMENT"), 0);
}

} // namespace
