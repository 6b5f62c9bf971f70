#include "EngineTestFixture.h"

#include "Room.h"
#include "RoomEngine.h"
#include "RoomsDisplayNamesWatcher.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"

#include <utility>

class RoomsDisplayNamesWatcherTest : public EngineTestFixture
{
protected:
    RoomsDisplayNamesWatcher *watcher() { return RoomsDisplayNamesWatcher::instance(engine()); }

    void setNickname(qint64 userId, const QString &nickname)
    {
        User user = engine()->userEngine()->userByUserId(userId);
        UserProperties properties = user.properties();
        properties.m_nickname = nickname;
        user.setProperties(properties);
        engine()->userEngine()->updateUser(user);
    }

    void setRoomName(qint64 roomId, const QString &roomName)
    {
        Room room = engine()->roomEngine()->roomByRoomId(roomId);
        room.setRoomName(roomName);
        engine()->roomEngine()->updateRoom(room);
    }

    // Records every roomDisplayNameChanged as a (room id, viewer id) pair.
    void recordSignals()
    {
        QObject::connect(watcher(), &RoomsDisplayNamesWatcher::roomDisplayNameChanged, watcher(),
            [this](qint64 roomId, qint64 myUserId) {
                m_changes.append({roomId, myUserId});
            });
    }

    QList<std::pair<qint64, qint64>> m_changes;
};

TEST_F(RoomsDisplayNamesWatcherTest, composesNamesByRoomTypeAndViewer)
{
    for (qint64 userId = 1; userId <= 3; ++userId)
        addUser(userId);
    addRoom(10, RoomType::Private); // users 1 and 2
    addMember(1, 10);
    addMember(2, 10);
    addRoom(11, RoomType::Public); // named "room11"
    addMember(1, 11);
    addRoom(12, RoomType::Public); // unnamed, three members
    for (qint64 userId = 3; userId >= 1; --userId)
        addMember(userId, 12);
    addRoom(13, RoomType::Private); // the viewer alone
    addMember(1, 13);
    addRoom(14, RoomType::Public); // unnamed without members
    setRoomName(12, QString());
    setRoomName(14, QString());

    const struct
    {
        qint64 roomId;
        qint64 viewerId;
        QString name;
    } cases[] = {
        {10, 1, "user2"},
        {10, 2, "user1"},
        {11, 1, "room11"},
        {11, 3, "room11"},
        {12, 2, "user1, user2, user3"},
        {12, 9, "user1, user2, user3"},
        {13, 1, "13"},
        {14, 1, "14"},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(
            RoomsDisplayNamesWatcher::composeRoomDisplayName(testCase.roomId, testCase.viewerId, engine()),
            testCase.name)
            << testCase.roomId << " seen by " << testCase.viewerId;
        EXPECT_EQ(watcher()->roomDisplayName(testCase.roomId, testCase.viewerId), testCase.name);
    }
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty());

    EXPECT_EQ(watcher()->roomDisplayName(99, 1), "99");
    EXPECT_EQ(logLines(QtCriticalMsg), QStringList {"Room not found by roomId=99."});
}

TEST_F(RoomsDisplayNamesWatcherTest, isOneChildPerEngine)
{
    RoomsDisplayNamesWatcher *first = RoomsDisplayNamesWatcher::instance(engine());
    EXPECT_EQ(first, RoomsDisplayNamesWatcher::instance(engine()));
    EXPECT_EQ(first->parent(), engine());
    EXPECT_EQ(first->objectName(), "RoomsDisplayNamesWatcher::instance");
    EXPECT_STREQ(first->metaObject()->className(), "RoomsDisplayNamesWatcher");
}

TEST_F(RoomsDisplayNamesWatcherTest, nicknameChangeUpdatesOtherMembersAfterAllNamesAreCached)
{
    for (qint64 userId = 1; userId <= 4; ++userId)
        addUser(userId);
    addRoom(10, RoomType::Private);
    addMember(1, 10);
    addMember(2, 10);
    addRoom(20, RoomType::Public);
    for (qint64 userId = 1; userId <= 4; ++userId)
        addMember(userId, 20);
    addRoom(30, RoomType::Private); // never asked for
    addMember(2, 30);
    addMember(3, 30);
    setRoomName(20, QString());

    ASSERT_EQ(watcher()->roomDisplayName(10, 1), "user2");
    ASSERT_EQ(watcher()->roomDisplayName(10, 2), "user1");
    for (qint64 viewerId : {1, 3, 4})
        ASSERT_EQ(watcher()->roomDisplayName(20, viewerId), "user1, user2, user3, user4");

    recordSignals();
    QStringList namesSeenAtSignal;
    QObject::connect(
        watcher(), &RoomsDisplayNamesWatcher::roomDisplayNameChanged, watcher(), [&](qint64 roomId, qint64) {
            // Every cached name of the room is current when the first signal goes out.
            namesSeenAtSignal.append(watcher()->roomDisplayName(roomId, 1));
            namesSeenAtSignal.append(watcher()->roomDisplayName(roomId, 4));
        });
    setNickname(2, "Bee");

    const QList<std::pair<qint64, qint64>> expected {{10, 1}, {20, 4}, {20, 3}, {20, 1}};
    EXPECT_EQ(m_changes, expected);
    EXPECT_EQ(watcher()->roomDisplayName(10, 1), "Bee");
    EXPECT_EQ(watcher()->roomDisplayName(10, 2), "user1");
    EXPECT_EQ(watcher()->roomDisplayName(20, 3), "user1, Bee, user3, user4");
    EXPECT_EQ(
        namesSeenAtSignal.mid(2, 2), (QStringList {"user1, Bee, user3, user4", "user1, Bee, user3, user4"}));
}

TEST_F(RoomsDisplayNamesWatcherTest, roomUpdateRefreshesAndDeletionDropsWithoutSignal)
{
    addUser(1);
    addUser(2);
    addRoom(20, RoomType::Public);
    addMember(1, 20);
    addMember(2, 20);
    ASSERT_EQ(watcher()->roomDisplayName(20, 1), "room20");

    recordSignals();
    setRoomName(20, QString());
    EXPECT_EQ(m_changes, (QList<std::pair<qint64, qint64>> {{20, 1}}));
    EXPECT_EQ(watcher()->roomDisplayName(20, 1), "user1, user2");

    m_changes.clear();
    engine()->roomEngine()->deleteRoomByRoomId(20);
    EXPECT_EQ(m_changes.size(), 0);
    EXPECT_EQ(watcher()->roomDisplayName(20, 1), "20");
}

// A name refreshed from a rolled-back turn's writes gives way to the committed one.
TEST_F(RoomsDisplayNamesWatcherTest, aRolledBackTurnLeavesTheCommittedNames)
{
    addUser(1);
    addUser(2);
    addRoom(20, RoomType::Public);
    addMember(1, 20);
    addRoom(21, RoomType::Private);
    addMember(1, 21);
    addMember(2, 21);
    finishTurn();
    ASSERT_EQ(watcher()->roomDisplayName(20, 1), "room20");
    ASSERT_EQ(watcher()->roomDisplayName(21, 1), "user2");

    setRoomName(20, QStringLiteral("renamed"));
    setNickname(2, QStringLiteral("Bob"));
    ASSERT_EQ(watcher()->roomDisplayName(20, 1), "renamed");
    ASSERT_EQ(watcher()->roomDisplayName(21, 1), "Bob");
    spoilTurn();
    finishTurn();
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, "COMMIT failed"));

    EXPECT_EQ(watcher()->roomDisplayName(20, 1), "room20");
    EXPECT_EQ(watcher()->roomDisplayName(21, 1), "user2");
}

TEST_F(RoomsDisplayNamesWatcherTest, membershipChangesRefreshTheRoom)
{
    for (qint64 userId = 1; userId <= 3; ++userId)
        addUser(userId);
    addRoom(20, RoomType::Public);
    addMember(1, 20);
    addMember(2, 20);
    setRoomName(20, QString());
    ASSERT_EQ(watcher()->roomDisplayName(20, 1), "user1, user2");

    recordSignals();
    engine()->userToRoomRelationEngine()->createUserToRoomRelation(
        UserToRoomRelation(3, 20, UserToRoomRelationProperties()));
    EXPECT_EQ(watcher()->roomDisplayName(20, 1), "user1, user2, user3");
    engine()->userToRoomRelationEngine()->deleteUserToRoomRelationByUserIdAndRoomId(2, 20);
    EXPECT_EQ(watcher()->roomDisplayName(20, 1), "user1, user3");
    EXPECT_EQ(m_changes, (QList<std::pair<qint64, qint64>> {{20, 1}, {20, 1}}));
}
