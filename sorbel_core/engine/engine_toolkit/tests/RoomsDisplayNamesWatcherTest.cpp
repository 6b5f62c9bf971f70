/*
 * Exercises the watcher that composes and caches room names per viewer, comparing what it hands
 * out with expected texts or with names composed afresh by its static function. Tests of changes
 * fill the storage, ask for names so that they are cached, make a change through the engines and
 * then check the names, the recorded (room, viewer) pairs or both. The asking has to come before
 * the change, since a viewer who never asked is not told. The tests of large rooms also count
 * database rows or event-loop turns to show that the work is split into slices of SliceUsers.
 */
#include "EngineTestFixture.h"

#include "Room.h"
#include "RoomEngine.h"
#include "RoomsDisplayNamesWatcher.h"
#include "TransactionOutcome.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"

#include "SQLiteDatabase.h"
#include "StorageImpl.h"
#include "test_support/EventLoopWaiter.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

class RoomsDisplayNamesWatcherTest : public EngineTestFixture
{
protected:
    RoomsDisplayNamesWatcher *watcher() { return RoomsDisplayNamesWatcher::instance(engine()); }

    // Reads the user, changes one property and writes him back, so his other properties keep their
    // values. The update goes through the user engine, and the tests rely on the watcher following
    // it.
    void setNickname(qint64 userId, const QString &nickname)
    {
        User user = engine()->userEngine()->userByUserId(userId);
        UserProperties properties = user.properties();
        properties.m_nickname = nickname;
        user.setProperties(properties);
        engine()->userEngine()->updateUser(user);
    }

    // An empty name makes a public room list its members instead.
    void setRoomName(qint64 roomId, const QString &roomName)
    {
        Room room = engine()->roomEngine()->roomByRoomId(roomId);
        room.setRoomName(roomName);
        engine()->roomEngine()->updateRoom(room);
    }

    // Records every roomDisplayNameChanged as a (room id, viewer id) pair.
    void recordSignals()
    {
        // Pairs pile up in the order of the signals until a test clears m_changes. Call this once
        // per test, since a second connection would record each signal twice.
        QObject::connect(watcher(), &RoomsDisplayNamesWatcher::roomDisplayNameChanged, watcher(),
            [this](qint64 roomId, qint64 myUserId) {
                m_changes.append({roomId, myUserId});
            });
    }

    // A room of the given members, its name cleared so that it lists them.
    void addUnnamedRoom(qint64 roomId, qint64 firstUserId, qint64 lastUserId)
    {
        // Both ends of the id range are included: 1 and 30 give thirty members. The name is
        // cleared last, when the members are already in.
        addRoom(roomId, RoomType::Public);
        for (qint64 userId = firstUserId; userId <= lastUserId; ++userId) {
            addUser(userId);
            addMember(userId, roomId);
        }
        setRoomName(roomId, QString());
    }

    // Counts the rows of the user table the database hands out while it is on: what the cache
    // in front of it reads once it was cleared.
    void countUserRows()
    {
        m_userRows = 0;
        // SQLite takes a plain function pointer, so the lambda captures nothing and gets the
        // counter through the context argument.
        const auto countRow = [](unsigned, void *context, void *statement, void *) {
            const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
            // The space after USER keeps out tables whose names merely begin with it. The match is
            // case-sensitive and depends on how the statement is spelled.
            if (sql != nullptr && std::strstr(sql, "FROM USER ") != nullptr)
                ++*static_cast<int *>(context);
            return 0;
        };
        // SQLITE_TRACE_ROW calls back for each row a statement yields, so a lookup that finds
        // nothing counts zero. The connection keeps the address of m_userRows, which must stay
        // valid until the tracing is stopped.
        sqlite3_trace_v2(storageImpl()->database()->handle(), SQLITE_TRACE_ROW, countRow, &m_userRows);
    }
    void stopCountingUserRows()
    {
        // An empty event mask with a null callback switches the tracing off.
        sqlite3_trace_v2(storageImpl()->database()->handle(), 0, nullptr, nullptr);
    }

    // (room id, viewer id) pairs in the order the signals came.
    QList<std::pair<qint64, qint64>> m_changes;
    int m_userRows = 0;
};

// Checks each name twice, composed directly and asked of the watcher, so that the cached path
// cannot drift from the static function.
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
    // Members join in the order 3, 2, 1 while the expected name runs from user1 to user3, which
    // shows that the order of joining does not matter.
    for (qint64 userId = 3; userId >= 1; --userId)
        addMember(userId, 12);
    addRoom(13, RoomType::Private); // the viewer alone
    addMember(1, 13);
    addRoom(14, RoomType::Public); // unnamed without members
    setRoomName(12, QString());
    setRoomName(14, QString());

    // A private room leaves out the viewer, a named public room shows its name to anyone, and an
    // unnamed one lists all members, even for viewer 9 who is not in it. With nobody left to list,
    // the room's id is the name, as for 13 and 14.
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
    // Checked before the unknown room is asked for, so the one critical line expected below can
    // only come from that request.
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty());

    EXPECT_EQ(watcher()->roomDisplayName(99, 1), "99");
    EXPECT_EQ(logLines(QtCriticalMsg), QStringList {"Room not found by roomId=99."});
}

TEST_F(RoomsDisplayNamesWatcherTest, isOneChildPerEngine)
{
    // The instance is a child of the engine, so Qt deletes it together with the engine.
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
    // User 2 is a member here too, but as no viewer asked for this room's name, his renaming must
    // bring no signal for it.
    addRoom(30, RoomType::Private); // never asked for
    addMember(2, 30);
    addMember(3, 30);
    setRoomName(20, QString());

    // These requests decide who is told later. Viewer 2 does not ask for room 20, so the pair (20,
    // 2) is missing from the expected signals.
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

    // Viewer 2 of room 10 is absent because his name for it, user1, does not contain his own
    // nickname. Within room 20 the viewers come in descending order.
    const QList<std::pair<qint64, qint64>> expected {{10, 1}, {20, 4}, {20, 3}, {20, 1}};
    EXPECT_EQ(m_changes, expected);
    EXPECT_EQ(watcher()->roomDisplayName(10, 1), "Bee");
    EXPECT_EQ(watcher()->roomDisplayName(10, 2), "user1");
    EXPECT_EQ(watcher()->roomDisplayName(20, 3), "user1, Bee, user3, user4");
    // Each signal appends two names. Entries 0 and 1 belong to the signal of room 10, so 2 and 3
    // are what viewers 1 and 4 of room 20 got during that room's first signal, before viewer 1 had
    // been told.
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
    // User 2 is a member as well but never asked, so only viewer 1 is told.
    EXPECT_EQ(m_changes, (QList<std::pair<qint64, qint64>> {{20, 1}}));
    EXPECT_EQ(watcher()->roomDisplayName(20, 1), "user1, user2");

    // Cleared so that the count below covers the deletion alone. Afterwards the name falls back to
    // the room's id, as for a room that does not exist.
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
    // Commits the setup, so that the rollback below undoes only the two renamings.
    finishTurn();
    ASSERT_EQ(watcher()->roomDisplayName(20, 1), "room20");
    ASSERT_EQ(watcher()->roomDisplayName(21, 1), "user2");

    setRoomName(20, QStringLiteral("renamed"));
    setNickname(2, QStringLiteral("Bob"));
    // Asking inside the turn puts the uncommitted names into the cache. Without these requests the
    // test would not show that they are dropped again.
    ASSERT_EQ(watcher()->roomDisplayName(20, 1), "renamed");
    ASSERT_EQ(watcher()->roomDisplayName(21, 1), "Bob");
    // Makes the commit at the end of this turn fail, which the log line checked below confirms.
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
    // Both changes tell viewer 1 alone: user 3 joins and user 2 leaves without either having asked
    // for the name.
    EXPECT_EQ(m_changes, (QList<std::pair<qint64, qint64>> {{20, 1}, {20, 1}}));
}

// A name that does not depend on the viewer is one text for all viewers; a private room's name
// leaves out each member's own.
TEST_F(RoomsDisplayNamesWatcherTest, aRoomsNameIsComposedOnceForAllItsViewers)
{
    addUnnamedRoom(20, 1, 30);
    addRoom(10, RoomType::Private);
    addMember(1, 10);
    addMember(2, 10);
    addMember(3, 10);

    const QString first = watcher()->roomDisplayName(20, 1);
    EXPECT_EQ(first, RoomsDisplayNamesWatcher::composeRoomDisplayName(20, 1, engine()));
    for (qint64 viewerId : {2, 30, 99}) {
        const QString name = watcher()->roomDisplayName(20, viewerId);
        // Compares buffer addresses, not texts. QString shares its data between copies, so equal
        // addresses mean that one text serves all viewers, including 99 who is not a member.
        EXPECT_EQ(name.constData(), first.constData()) << "viewer " << viewerId << " has a copy of his own";
    }
    EXPECT_EQ(watcher()->roomDisplayName(10, 1), "user2, user3");
    EXPECT_EQ(watcher()->roomDisplayName(10, 2), "user1, user3");
    EXPECT_EQ(watcher()->roomDisplayName(10, 3), "user1, user2");
    // Viewer 4 is not a member of the private room, so there is nobody to leave out and he gets
    // all three names.
    EXPECT_EQ(watcher()->roomDisplayName(10, 4), "user1, user2, user3");
}

// Whatever changes, every viewer's name is the one composed afresh, and exactly the viewers
// who asked, are members and whose names changed are told, in descending order.
TEST_F(RoomsDisplayNamesWatcherTest, changesKeepEveryNameAsComposedAfresh)
{
    for (qint64 userId = 1; userId <= 5; ++userId)
        addUser(userId);
    addRoom(10, RoomType::Private); // user 1 alone at first
    addMember(1, 10);
    addRoom(20, RoomType::Public); // one member at first
    addMember(1, 20);
    addRoom(30, RoomType::Public); // four members
    for (qint64 userId = 1; userId <= 4; ++userId)
        addMember(userId, 30);
    setRoomName(20, QString());
    setRoomName(30, QString());
    const QList<qint64> rooms {10, 20, 30};
    const QList<qint64> viewers {1, 2, 3, 4, 5};
    // Every viewer asks for every room, members or not, so that later only membership and a
    // changed text decide who has to be told.
    for (const qint64 roomId : rooms) {
        for (const qint64 viewerId : viewers)
            watcher()->roomDisplayName(roomId, viewerId);
    }
    recordSignals();

    UserToRoomRelationEngine *relations = engine()->userToRoomRelationEngine();
    const auto join = [relations](qint64 userId, qint64 roomId) {
        relations->createUserToRoomRelation(
            UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
    };
    const auto leave = [relations](qint64 userId, qint64 roomId) {
        relations->deleteUserToRoomRelationByUserIdAndRoomId(userId, roomId);
    };
    // The steps build on each other and must keep their order. When user 2 takes the name 10,
    // viewer 1 sees room 10 as "10"; when user 2 then leaves, the name falls back to the id, again
    // "10", so viewer 1 must not be told of the leaving.
    const struct
    {
        const char *name;
        std::function<void()> change;
    } steps[] = {
        {"a second member joins the private room", [&] { join(2, 10); }},
        {"the other member is renamed", [&] { setNickname(2, "Bee"); }},
        {"a member is renamed to the same name", [&] { setNickname(2, "Bee"); }},
        {"the viewer himself is renamed", [&] { setNickname(1, "Ace"); }},
        {"the only member of the public room is renamed", [&] { setNickname(1, "Ace2"); }},
        {"the public room gets a second member", [&] { join(5, 20); }},
        {"a member leaves the large room", [&] { leave(3, 30); }},
        {"he joins it again", [&] { join(3, 30); }},
        {"the other member takes the room's id as his name", [&] { setNickname(2, "10"); }},
        {"the private room's other member leaves", [&] { leave(2, 10); }},
        {"the large room is named", [&] { setRoomName(30, "Thirty"); }},
        {"its name is cleared again", [&] { setRoomName(30, QString()); }},
        {"the public room turns private",
            [&] {
                // Room 20 has members 1 and 5 by now. Both saw "Ace2, user5"; as a private room it
                // shows user5 to viewer 1 and Ace2 to viewer 5, so both are told.
                Room room = engine()->roomEngine()->roomByRoomId(20);
                room.setRoomType(RoomType::Private);
                engine()->roomEngine()->updateRoom(room);
            }},
        {"a member leaves the public room", [&] { leave(1, 20); }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // Taken from the static function, not from the watcher, so the expectation does not depend
        // on the cache being tested.
        QHash<std::pair<qint64, qint64>, QString> before;
        for (const qint64 roomId : rooms) {
            for (const qint64 viewerId : viewers)
                before.insert({roomId, viewerId},
                    RoomsDisplayNamesWatcher::composeRoomDisplayName(roomId, viewerId, engine()));
        }
        m_changes.clear();
        step.change();

        QList<std::pair<qint64, qint64>> expected;
        for (const qint64 roomId : rooms) {
            // Membership is read after the change, so somebody who just left is not expected to be
            // told. When user 2 joins room 10, viewer 1 goes from "10" to "user2" and is told,
            // while user 2 saw "user1" before and after and is not.
            const FlatSet<qint64> members = relations->userIdsByRoomId(roomId);
            for (auto viewer = viewers.crbegin(); viewer != viewers.crend(); ++viewer) {
                const QString now
                    = RoomsDisplayNamesWatcher::composeRoomDisplayName(roomId, *viewer, engine());
                EXPECT_EQ(watcher()->roomDisplayName(roomId, *viewer), now)
                    << roomId << " seen by " << *viewer;
                if (members.contains(*viewer) && now != before.value({roomId, *viewer}))
                    expected.append({roomId, *viewer});
            }
        }
        // Brings the recorded pairs into the order in which the loop above built the expected
        // ones: rooms ascending, viewers descending within a room.
        std::sort(m_changes.begin(), m_changes.end(), [](const auto &a, const auto &b) {
            return a.first < b.first || (a.first == b.first && a.second > b.second);
        });
        EXPECT_EQ(m_changes, expected);
    }
}

// A room of many members is read a slice at a time, and once its name is composed a change of
// a member, or a member who joins or leaves, reads that member at most.
TEST_F(RoomsDisplayNamesWatcherTest, aLargeRoomIsReadInSlicesAndChangedMemberByMember)
{
    // Two full slices and a part of a third, so the members cannot be read in fewer than three
    // calls.
    constexpr qint64 MemberCount = 2 * RoomsDisplayNamesWatcher::SliceUsers + 700;
    addUnnamedRoom(20, 1, MemberCount);
    // Two users outside the room: the second joins between the slices, the first only after the
    // name is complete.
    addUser(MemberCount + 1);
    addUser(MemberCount + 2);
    finishTurn();
    // Empties the cache that the setup filled, so that reading a member reaches the database and
    // is counted.
    engine()->clearStorageCache();

    countUserRows();
    QList<int> rowsPerCall;
    bool isReady = false;
    // The limit of twenty calls turns a name that never gets ready into a failed assertion instead
    // of an endless loop.
    for (int call = 0; call < 20 && !isReady; ++call) {
        m_userRows = 0;
        // Each call gets a full slice as its budget and must not overdraw it.
        int budget = RoomsDisplayNamesWatcher::SliceUsers;
        isReady = watcher()->prepareRoomDisplayName(20, budget);
        EXPECT_GE(budget, 0);
        // Recorded before the changes below are made, and the counter restarts with the next call,
        // so rows read by those changes are not charged to a slice.
        rowsPerCall.append(m_userRows);
        if (call == 0) {
            // Between slices: a member not read yet leaves, one already read is renamed, and a
            // newcomer joins.
            UserToRoomRelationEngine *relations = engine()->userToRoomRelationEngine();
            relations->deleteUserToRoomRelationByUserIdAndRoomId(MemberCount - 100, 20);
            setNickname(3, "Cee");
            relations->createUserToRoomRelation(
                UserToRoomRelation(MemberCount + 2, 20, UserToRoomRelationProperties()));
        }
        if (call == 2) {
            // While the names are joined: a member past the names joined so far is renamed,
            // then one among them.
            setNickname(MemberCount, "Zed");
            setNickname(5, "Eff");
        }
    }
    ASSERT_TRUE(isReady);
    // A share of the first slice for the members' ids, the members, and a share for joining
    // their names: more than three slices.
    EXPECT_GE(rowsPerCall.size(), 4) << "the members were not read and joined a slice at a time";
    for (const int rows : rowsPerCall)
        EXPECT_LE(rows, RoomsDisplayNamesWatcher::SliceUsers);
    m_userRows = 0;
    const QString composed = watcher()->roomDisplayName(20, 1);
    // A second viewer asks, so that each change further down has two viewers to tell, 2 before 1.
    watcher()->roomDisplayName(20, 2);
    EXPECT_EQ(m_userRows, 0) << "a name that was made ready was composed again";
    // Stands after the row check, because composing the name afresh may itself read users.
    EXPECT_EQ(composed, RoomsDisplayNamesWatcher::composeRoomDisplayName(20, 1, engine()));

    // With the cache emptied again, a change that went through all members would show up as
    // thousands of rows or at least far more than the two allowed.
    engine()->clearStorageCache();
    const struct
    {
        const char *name;
        std::function<void()> change;
    } changes[] = {
        {"a member is renamed", [&] { setNickname(7, "Gee"); }},
        {"a member joins",
            [&] {
                engine()->userToRoomRelationEngine()->createUserToRoomRelation(
                    UserToRoomRelation(MemberCount + 1, 20, UserToRoomRelationProperties()));
            }},
        {"a member leaves",
            [&] { engine()->userToRoomRelationEngine()->deleteUserToRoomRelationByUserIdAndRoomId(9, 20); }},
    };
    recordSignals();
    for (const auto &change : changes) {
        SCOPED_TRACE(change.name);
        m_userRows = 0;
        m_changes.clear();
        change.change();
        EXPECT_LE(m_userRows, 2) << "the room's members were read again";
        EXPECT_EQ(m_changes, (QList<std::pair<qint64, qint64>> {{20, 2}, {20, 1}}));
    }
    // Stopped before the final comparison, whose fresh composition is not meant to be counted.
    stopCountingUserRows();
    EXPECT_EQ(
        watcher()->roomDisplayName(20, 1), RoomsDisplayNamesWatcher::composeRoomDisplayName(20, 1, engine()));
    // Makes sure the three changes really altered the name, as the equality above would also hold
    // if nothing had happened.
    EXPECT_NE(watcher()->roomDisplayName(20, 1), composed);
}

// When a change of the room itself needs a large room's members read again, they are read in
// turns of their own and the viewers are told once the name is whole; a viewer who asks before
// gets the whole name at once.
TEST_F(RoomsDisplayNamesWatcherTest, aLargeRoomIsReadAgainInTurnsOfItsOwn)
{
    constexpr qint64 MemberCount = 2 * RoomsDisplayNamesWatcher::SliceUsers + 500;
    addUnnamedRoom(20, 1, MemberCount);
    setRoomName(20, QStringLiteral("Twenty"));
    // Viewer 1 is the only one to ask, so a single pair is expected each time the name changes.
    ASSERT_EQ(watcher()->roomDisplayName(20, 1), "Twenty");
    recordSignals();

    // Counts the turns until the signal.
    int turns = 0;
    QObject ticker;
    // Posts itself again until a signal has been recorded, at most a hundred times. Since it goes
    // through the event loop, each run stands for one more turn.
    std::function<void()> tick = [&] {
        ++turns;
        if (m_changes.isEmpty() && turns < 100)
            QMetaObject::invokeMethod(&ticker, tick, Qt::QueuedConnection);
    };
    setRoomName(20, QString());
    EXPECT_TRUE(m_changes.isEmpty()) << "the members were read in the turn of the change";
    QMetaObject::invokeMethod(&ticker, tick, Qt::QueuedConnection);
    QElapsedTimer timer;
    timer.start();
    // The loop ends after a minute at the latest, so a signal that never comes fails the check
    // below instead of hanging the run.
    while (m_changes.isEmpty() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(m_changes, (QList<std::pair<qint64, qint64>> {{20, 1}}));
    // A count of two or more means that the first tick ran while the name was still incomplete.
    EXPECT_GE(turns, 2) << "the members were read in one turn";
    const QString whole = RoomsDisplayNamesWatcher::composeRoomDisplayName(20, 1, engine());
    EXPECT_EQ(watcher()->roomDisplayName(20, 1), whole);

    // Asked for before the turns are over: composed at once, told once.
    setRoomName(20, QStringLiteral("Twenty"));
    // Cleared after the renaming to Twenty, which changes the name as well, so only what follows
    // is counted.
    m_changes.clear();
    setRoomName(20, QString());
    // The request does not wait for the slices: it returns the whole name, and the signal is
    // already recorded when the next line looks.
    EXPECT_EQ(watcher()->roomDisplayName(20, 1), whole);
    EXPECT_EQ(m_changes, (QList<std::pair<qint64, qint64>> {{20, 1}}));
    // Gives reading that was put off to later turns the chance to run; it must not tell the viewer
    // a second time.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_changes.size(), 1);
}

// The names a large room's name was made of are let go a slice per turn after the room is
// renamed, or after a rolled-back turn drops every name, never in the turn of the change.
TEST_F(RoomsDisplayNamesWatcherTest, aLargeRoomsMemberNamesAreReleasedASliceATurn)
{
    constexpr qint64 MemberCount = 2 * RoomsDisplayNamesWatcher::SliceUsers + 500;
    const struct
    {
        const char *name;
        std::function<void()> change;
        // Empty when the room goes back to listing its members, as after the rollback, which
        // undoes the nickname Ann too.
        QString nameAfter;
    } changes[] = {
        {"renamed", [&] { setRoomName(20, QStringLiteral("Twenty")); }, QStringLiteral("Twenty")},
        // The turn ends, and its outcome comes, within finishTurn.
        {"rolled back",
            [&] {
                setNickname(1, QStringLiteral("Ann"));
                spoilTurn();
                finishTurn();
            },
            QString()},
    };
    addUnnamedRoom(20, 1, MemberCount);
    // Commits the room, so that the rollback in the second case leaves it and its members in
    // place.
    finishTurn();
    const QString listed = RoomsDisplayNamesWatcher::composeRoomDisplayName(20, 1, engine());
    for (const auto &change : changes) {
        SCOPED_TRACE(change.name);
        // Asking makes the watcher hold the members' names; the next line checks that none are
        // left to release from the case before.
        ASSERT_EQ(watcher()->roomDisplayName(20, 1), listed);
        ASSERT_EQ(watcher()->memberNamesToRelease(), 0);

        // What is held at the end of the change's turn, then at the start of each turn after.
        QList<qsizetype> held;
        QObject ticker;
        // The rollback is announced inside finishTurn, so the amount is taken right at the signal
        // and not after change() has returned, when later turns might already have released some.
        QObject::connect(engine(), &Engine::transactionOutcome, &ticker, [&](TransactionOutcome outcome) {
            if (outcome == TransactionOutcome::RolledBack)
                held.append(watcher()->memberNamesToRelease());
        });
        const auto isOver = [&] { return held.size() >= 100 || (!held.isEmpty() && held.last() == 0); };
        // Takes no sample until the first one is in, because it is posted ahead of the change and
        // may run before the change's outcome is known.
        std::function<void()> tick = [&] {
            if (!held.isEmpty())
                held.append(watcher()->memberNamesToRelease());
            if (!isOver())
                QMetaObject::invokeMethod(&ticker, tick, Qt::QueuedConnection);
        };
        // Posted before the change, so the tick is in the queue ahead of whatever the change posts
        // and sees the amount before that turn's release.
        QMetaObject::invokeMethod(&ticker, tick, Qt::QueuedConnection);
        change.change();
        // The renaming ends no transaction, so no outcome has supplied the first sample and it is
        // taken here.
        if (held.isEmpty())
            held.append(watcher()->memberNamesToRelease());
        EXPECT_EQ(watcher()->roomDisplayName(20, 1), change.nameAfter.isEmpty() ? listed : change.nameAfter);
        // At most a hundred turns of the ticker.
        ASSERT_TRUE(test_support::runEventLoopUntil(isOver)) << "the turns stopped";

        EXPECT_EQ(held.first(), MemberCount) << "names were released in the change's turn";
        ASSERT_EQ(held.last(), 0) << "the names were not all released";
        // With S for SliceUsers, the quickest permitted course is 2S + 500, S + 500, 500 and 0,
        // which makes four samples.
        EXPECT_GE(held.size(), 4) << "the names were released in fewer turns than slices";
        for (qsizetype index = 1; index < held.size(); ++index)
            EXPECT_LE(held.at(index - 1) - held.at(index), RoomsDisplayNamesWatcher::SliceUsers)
                << "turn " << index;
        // Clears the name and commits, so that the next case starts from the listed name again.
        setRoomName(20, QString());
        finishTurn();
    }
}
