/*
 * Checks the engine as one facade: the sub-engines' events and the storage's transaction outcomes
 * must reach listeners of the Engine object, and the engine must own the storage it was built
 * over. The tests prepare rows through the fixture's add methods, which raise no event, then call
 * a sub-engine and compare what the recorder in m_events collected. Where the end of a turn
 * matters, finishTurn() runs the event loop until the transaction is closed, and committedValue()
 * then reads the file through a second connection. The first two tests need no engine and pin the
 * error texts and the GUI check.
 */
#include "AttachmentDownloadTask.h"
#include "AttachmentDownloadTaskEngine.h"
#include "AttachmentEngine.h"
#include "AttachmentUploadTask.h"
#include "AttachmentUploadTaskEngine.h"
#include "EngineErrorText.h"
#include "EngineEvent.h"
#include "EngineTestFixture.h"
#include "EngineUtil.h"
#include "LocalDataItemEngine.h"
#include "RoomEngine.h"
#include "RoomPictureEngine.h"
#include "ServerPropertyEngine.h"
#include "TextMessageEngine.h"
#include "UserDao.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "UserSessionSnapshotEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"

#include "test_support/EventLoopWaiter.h"

#include <QPointer>
#include <QThread>

#include <atomic>

namespace {

TEST(EngineErrorTextTest, TextsEndWithOneFullStop)
{
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold: an id that passed
    // through floating point would print as 9007199254740992 and fail its case.
    const QList<QPair<QString, QString>> cases {
        {EngineErrorText::attachmentNotFoundByAttachmentId(4), "Attachment not found by attachmentId=4."},
        {EngineErrorText::roomNotFoundByRoomId(12), "Room not found by roomId=12."},
        {EngineErrorText::textMessageAlreadyExists(-1), "TextMessage already exists with textMessageId=-1."},
        {EngineErrorText::textMessageNotFoundByTextMessageId(9007199254740993),
            "TextMessage not found by textMessageId=9007199254740993."},
        {EngineErrorText::topLevelTextMessageExpected(8),
            "Top level TextMessage expected by textMessageId=8."},
        {EngineErrorText::userNotFoundByUserId(5), "User not found by userId=5."},
        {EngineErrorText::userToRoomRelationNotFound(3, 12),
            "UserToRoomRelation not found by userId=3 and roomId=12."},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(text, expected);
        // The exact match already settles the texts listed here. The count states the rule by
        // itself, so a new case whose expected text has a second full stop fails as well.
        EXPECT_EQ(text.count('.'), 1) << text.toStdString();
    }
}

TEST(EngineUtilTest, TheServerRunsNoGuiApplication)
{
    EXPECT_FALSE(EngineUtil::isGuiApplication());
    EXPECT_TRUE(EngineUtil::isNonGuiApplication());
}

using EngineFacadeTest = EngineTestFixture;

// A sub-engine's event reaches a listener of the facade once, inside the changing call.
TEST_F(EngineFacadeTest, EventsArriveOnceDuringTheCall)
{
    addUser(1);
    addRoom(10);
    int eventsDuringCall = -1;
    engine()->userToRoomRelationEngine()->createUserToRoomRelation(UserToRoomRelation(1, 10, {}));
    // Counted before any event loop runs: an event sent through a queued connection would still be
    // waiting, and the count would be 0.
    eventsDuringCall = int(m_events.records().size());
    EXPECT_EQ(eventsDuringCall, 1);
    // Gives a second, queued delivery the chance to arrive; the list must still hold the one
    // event.
    test_support::runEventLoopFor(20);
    EXPECT_EQ(
        m_events.summaries(), QStringList {"UserToRoomRelationCreatedEngineEvent[m_userId=1, m_roomId=10]"});
}

// The outcome of each turn passes from the storage through the cache to the engine's
// listeners, after the COMMIT, with the row readable elsewhere; deleting the engine, whose
// storage still commits at that point, reports nothing more.
TEST_F(EngineFacadeTest, TurnOutcomesReachTheEngineAfterTheCommit)
{
    addUser(1);
    addRoom(10);
    // Commits the setup rows, so that the open transaction seen after the next engine call is one
    // which that call started.
    finishTurn();
    EXPECT_FALSE(engine()->hasOpenTransaction());
    QList<QPair<TransactionOutcome, qint64>> outcomes;
    // The query runs at the moment of the signal, so the stored count shows what another
    // connection can read then: 1 means the COMMIT came first, 0 would mean the signal ran ahead
    // of it. The connection has no context object and holds outcomes by reference, so it lasts as
    // long as the engine; deleteEngine() ends it while outcomes still exists.
    QObject::connect(engine(), &Engine::transactionOutcome, [&](TransactionOutcome outcome) {
        outcomes.append({outcome, committedValue("SELECT COUNT(*) FROM USER_TO_ROOM_RELATION")});
    });
    engine()->userToRoomRelationEngine()->createUserToRoomRelation(UserToRoomRelation(1, 10, {}));
    EXPECT_TRUE(engine()->hasOpenTransaction());
    EXPECT_TRUE(outcomes.isEmpty());
    finishTurn();
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].first, TransactionOutcome::Committed);
    EXPECT_EQ(outcomes[0].second, 1);

    // Leaves a turn open on purpose. Without pending work the unchanged size after deleteEngine()
    // would prove nothing.
    engine()->userToRoomRelationEngine()->deleteUserToRoomRelationByUserIdAndRoomId(1, 10);
    deleteEngine();
    EXPECT_EQ(outcomes.size(), 1);
}

// children() lists the child objects in the order they were added, so comparing the whole list
// pins that order, with the storage first, and also shows that the engine has no other direct
// child.
TEST_F(EngineFacadeTest, TheSubEnginesAreFixedChildrenAfterTheStorage)
{
    Engine *facade = engine();
    const QList<QObject *> subEngines {facade->userEngine(), facade->userPictureEngine(),
        facade->roomEngine(), facade->roomPictureEngine(), facade->userToRoomRelationEngine(),
        facade->textMessageEngine(), facade->attachmentEngine(), facade->attachmentUploadTaskEngine(),
        facade->attachmentDownloadTaskEngine(), facade->localDataItemEngine(), facade->serverPropertyEngine(),
        facade->userSessionSnapshotEngine()};
    QList<QObject *> expectedChildren {storage()};
    expectedChildren.append(subEngines);
    EXPECT_EQ(facade->children(), expectedChildren);
    // Asks a second time, to show that an accessor hands out the same object again and not a new
    // one.
    EXPECT_EQ(facade->userEngine(), subEngines.first());
    EXPECT_EQ(facade->serverPropertyEngine(), subEngines.at(10));
}

// One change through each sub-engine that announces changes: each event arrives once.
TEST_F(EngineFacadeTest, EverySubEngineIsRelayedOnce)
{
    // The steps build on each other and cannot be reordered freely: user 1 is a member of room 10
    // from its creation, user 2 joins that room, message 101 is posted there, attachment 901
    // belongs to the message, and both tasks refer to the attachment.
    addUser(1);
    Engine *facade = engine();
    facade->userEngine()->createUser(User(2, "second", "hash", UserStatus::Active, false, {}, 1, 1));
    // User 1 has no picture here, nor has room 10 further down; the deletions are announced all
    // the same, and the expected list counts on that.
    facade->userPictureEngine()->deleteUserPictureByUserId(1);
    UserToRoomRelationSet members;
    members.insert(UserToRoomRelation(1, 10, {}));
    facade->roomEngine()->createRoom(Room(10, RoomType::Public, "team", {}, 1, 1), members);
    facade->roomPictureEngine()->deleteRoomPictureByRoomId(10);
    facade->userToRoomRelationEngine()->createUserToRoomRelation(UserToRoomRelation(2, 10, {}));
    facade->textMessageEngine()->createTextMessage(TextMessage(101, 1, 10, 0, TextMessageType::Regular,
        TextMarkupType::TextPlain, "hello", TextMessageProperties(), 1, 1));
    facade->attachmentEngine()->createAttachment(makeAttachment(901, 101, 10), true);
    facade->attachmentUploadTaskEngine()->createAttachmentUploadTask(
        AttachmentUploadTask(901, "/up", AttachmentUploadTaskState::Active));
    facade->attachmentDownloadTaskEngine()->createAttachmentDownloadTask(
        AttachmentDownloadTask(901, "/down", AttachmentDownloadTaskState::Active));
    facade->localDataItemEngine()->createTextMessagesReadTimestamps({101}, 5);
    facade->serverPropertyEngine()->setWebClientOptions(WebClientOptions(false, false));
    // The twelfth call has no entry among the eleven expected types, because the snapshot engine
    // announces nothing.
    facade->userSessionSnapshotEngine()->deleteUserSessionSnapshotByUserSessionId("none");

    QStringList types;
    for (const EngineEventRecorder::Record &record : m_events.records())
        types.append(record.type.name());
    EXPECT_EQ(types,
        (QStringList {"UserCreatedEngineEvent", "UserPictureDeletedEngineEvent", "RoomCreatedEngineEvent",
            "RoomPictureDeletedEngineEvent", "UserToRoomRelationCreatedEngineEvent",
            "TextMessagesCreatedEngineEvent", "AttachmentCreatedEngineEvent",
            "AttachmentUploadTaskCreatedEngineEvent", "AttachmentDownloadTaskCreatedEngineEvent",
            "LocalDataItemCreatedEngineEvent", "ServerPropertyChangedEngineEvent"}));
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty());
}

// The engine owns the storage cache it was given: deleting it saves the cache's snapshot.
TEST_F(EngineFacadeTest, DeletingTheEngineSavesTheCacheSnapshot)
{
    addUser(1);
    finishTurn();
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM LOCAL_DATA_ITEM WHERE DATA_TYPE = 2"), 0);
    // A QPointer becomes null when its object is destroyed, which makes the ownership visible. The
    // plain pointer behind storage() would not show it, as deleteEngine() sets that one to null
    // itself.
    const QPointer<Storage> cache = storage();
    deleteEngine();
    EXPECT_TRUE(cache.isNull());
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM LOCAL_DATA_ITEM WHERE DATA_TYPE = 2"), 1);
}

TEST_F(EngineFacadeTest, ForwardsTheDatabasePathAndClearsTheCache)
{
    EXPECT_EQ(engine()->databaseFilePathName(), m_folder.filePath("storage/database.db"));
    addUser(1);
    addRoom(10);
    addMember(1, 10);
    finishTurn();
    // The rows are committed before the clearing, and both reads after it must still find them:
    // only cached copies may go, not stored data.
    engine()->clearStorageCache();
    EXPECT_EQ(engine()->userToRoomRelationEngine()->roomIdsByUserId(1), (FlatSet<qint64> {10}));
    EXPECT_FALSE(storage()->userDao()->selectUserByUserId(1).isNull());
}

// An event lives only during its emission: a listener on another thread is refused by Qt
// with a warning and never receives a copy or a reference.
TEST_F(EngineFacadeTest, ACrossThreadListenerIsRefused)
{
    QThread thread;
    QObject receiver;
    receiver.moveToThread(&thread);
    thread.start();
    // Atomic because the lambda would run on the other thread if a delivery got through.
    std::atomic<int> received {0};
    // The receiver belongs to another thread, so the automatic connection would have to queue the
    // call. Queuing needs a copy of the argument, and for a type Qt cannot copy it logs the
    // warning checked below and drops the call.
    QObject::connect(
        engine(), &Engine::engineEvent, &receiver, [&received](const EngineEvent &) { ++received; });

    addUser(1);
    addRoom(10);
    engine()->userToRoomRelationEngine()->createUserToRoomRelation(UserToRoomRelation(1, 10, {}));
    test_support::runEventLoopFor(100);
    // The thread must have ended before the test returns: destroying a QThread that still runs
    // aborts the program, and the receiver that lives on it is destroyed here too.
    thread.quit();
    thread.wait();

    EXPECT_EQ(received.load(), 0);
    EXPECT_TRUE(m_log.contains(QtWarningMsg, "Cannot queue arguments of type 'EngineEvent'"));
    // The recorder listens on the engine's own thread and still got its event, so the refusal
    // concerns only the one connection.
    EXPECT_EQ(m_events.records().size(), 1);
}

} // namespace
