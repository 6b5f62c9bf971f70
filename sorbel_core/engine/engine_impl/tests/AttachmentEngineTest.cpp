/*
 * Checks what the attachment engine announces, logs and commits for its operations, on a small
 * database seeded in SetUp() for each test. Table-driven scenarios run an operation and compare
 * the events, the Critical lines and the committed rows with expected texts. Separate tests look
 * into the records themselves: the fields filled in on creation, the old and new record in an
 * update event, and the results of queries. Events and log lines are available at once, while rows
 * are read after finishTurn().
 */
#include "AttachmentEngine.h"
#include "AttachmentDownloadTask.h"
#include "AttachmentDownloadTaskDao.h"
#include "AttachmentUpdatedEngineEvent.h"
#include "AttachmentUploadTask.h"
#include "AttachmentUploadTaskDao.h"
#include "EngineTestFixture.h"

#include <functional>

namespace {

// Users 1 and 2; rooms 10 and 11; messages 100 and 101 in room 10 and 102 in room 11.
// Attachment 901 on message 100 has an upload and a download task; 902 on message 101 has none.
class AttachmentEngineFixture : public EngineTestFixture
{
protected:
    void SetUp() override
    {
        // An overridden SetUp() replaces the inherited one, so the base version has to be called
        // here.
        EngineTestFixture::SetUp();
        addUser(1);
        addUser(2);
        addRoom(10);
        addRoom(11);
        // Parents come before the rows that refer to them: users and rooms, then messages, then
        // attachments.
        addTextMessage(100, 1, 10);
        addTextMessage(101, 2, 10);
        addTextMessage(102, 1, 11);
        addAttachment(901, 100, 10);
        addAttachment(902, 101, 10);
        // The tasks are written through the DAO and not through the task engines. Scenarios such
        // as StateUnchanged expect an empty event list without clearing the recorder, so seeding
        // must leave no event behind.
        storage()->attachmentUploadTaskDao()->insertOrReplaceAttachmentUploadTask(
            AttachmentUploadTask(901, "/up/901", AttachmentUploadTaskState::Active));
        storage()->attachmentDownloadTaskDao()->insertOrReplaceAttachmentDownloadTask(
            AttachmentDownloadTask(901, "/down/901", AttachmentDownloadTaskState::Active));
        // Ends the turn that wrote the seed rows, so the tested operation begins in a turn of its
        // own.
        finishTurn();
    }

    AttachmentEngine *attachments() const { return engine()->attachmentEngine(); }

    QStringList committedAttachments()
    {
        // Sorted by attachment id because the rows are compared as a list, where order counts.
        return committedRows(
            "SELECT ATTACHMENT_ID, TEXT_MESSAGE_ID, ROOM_ID, ATTACHMENT_STATE FROM ATTACHMENT ORDER BY 1");
    }
    QStringList committedTasks()
    {
        // The literal first column tells the two tables apart, since attachment 901 has a task in
        // both.
        return committedRows("SELECT 'up', ATTACHMENT_ID FROM ATTACHMENT_UPLOAD_TASK UNION ALL "
                             "SELECT 'down', ATTACHMENT_ID FROM ATTACHMENT_DOWNLOAD_TASK");
    }
};

// One operation on the base data: the events, the Critical lines and the committed rows
// (attachment id | message | room | state; tasks) it leaves.
struct AttachmentScenario
{
    // Also becomes part of the test's name through the generator at the end of the table, so it
    // must be unique and made of letters and digits.
    const char *name;
    // Receives the engine as an argument because the table is built before any fixture, and so any
    // engine, exists.
    std::function<void(AttachmentEngine *)> operation;
    QStringList events;
    QStringList criticalLines;
    QStringList attachmentRows;
    QStringList taskRows;
};

// The last number is the stored state. 15 stands for ReadyForDownloadFromServerToClient, as
// StateUnchanged sets exactly that state on 901 and expects no change.
const QStringList attachmentsAsSeeded {"901|100|10|15", "902|101|10|15"};
// Both tasks belong to 901, so deleting 901 leaves an empty list and deleting 902 leaves this one.
// The removal of the tasks is expected to bring no task event, only the one for the attachment.
const QStringList tasksAsSeeded {"up|901", "down|901"};

// Gives a record equal to the seeded one when called with the same ids; the state change test
// relies on this when it compares the old record.
Attachment seededAttachmentWith(qint64 attachmentId, qint64 textMessageId, qint64 roomId)
{
    return EngineTestFixture::makeAttachment(attachmentId, textMessageId, roomId);
}

class AttachmentEngineScenarioTest : public AttachmentEngineFixture,
                                     public ::testing::WithParamInterface<AttachmentScenario>
{
};

// Events and Critical lines are compared before the turn ends, so they must come from the
// operation itself. The rows are compared after finishTurn(), as they are read as committed data.
// EXPECT is used so that one failing scenario reports every difference at once.
TEST_P(AttachmentEngineScenarioTest, Run)
{
    const AttachmentScenario &scenario = GetParam();
    scenario.operation(attachments());
    EXPECT_EQ(m_events.summaries(), scenario.events);
    EXPECT_EQ(logLines(QtCriticalMsg), scenario.criticalLines);
    finishTurn();
    EXPECT_EQ(committedAttachments(), scenario.attachmentRows);
    EXPECT_EQ(committedTasks(), scenario.taskRows);
}

// Each entry follows the order of the struct's fields: name, operation, events, Critical lines,
// attachment rows, task rows. An empty pair of braces therefore means that nothing of that kind is
// expected.
INSTANTIATE_TEST_SUITE_P(AttachmentEngine, AttachmentEngineScenarioTest,
    ::testing::Values(AttachmentScenario {"RecordCreated",
                          [](AttachmentEngine *engine) {
                              // Message 102 lies in room 11, so the ids agree. The flag passed
                              // here comes back as the second value in the event's summary.
                              engine->createAttachment(seededAttachmentWith(903, 102, 11), true);
                          },
                          {"AttachmentCreatedEngineEvent(903, true)"}, {},
                          {"901|100|10|15", "902|101|10|15", "903|102|11|15"}, tasksAsSeeded},
        AttachmentScenario {"RecordWithAnExistingId",
            [](AttachmentEngine *engine) {
                // Message and room are valid; only the id is taken. The stored row must keep
                // message 100 and not take over 101.
                engine->createAttachment(seededAttachmentWith(901, 101, 10), true);
            },
            {}, {"Attachment already exists with attachmentId= 901"}, attachmentsAsSeeded, tasksAsSeeded},
        AttachmentScenario {"RecordOfAMissingMessage",
            [](AttachmentEngine *engine) {
                // The escaped quotes belong to the expected line: QDebug puts quotes around a
                // QString but not around a plain literal, so refusals differ in form.
                engine->createAttachment(seededAttachmentWith(903, 999, 10), true);
            },
            {}, {"\"TextMessage not found by textMessageId=999.\""}, attachmentsAsSeeded, tasksAsSeeded},
        AttachmentScenario {"RecordInAnotherRoomThanItsMessage",
            [](AttachmentEngine *engine) {
                // Message and room both exist, but message 100 is in room 10, so the mismatch
                // alone causes the refusal.
                engine->createAttachment(seededAttachmentWith(903, 100, 11), true);
            },
            {}, {"attachment.roomId() != textMessage.roomId()"}, attachmentsAsSeeded, tasksAsSeeded},
        AttachmentScenario {"StateUnchanged",
            [](AttachmentEngine *engine) {
                // 901 already has this state, so there is no event, no Critical line and no
                // changed row.
                engine->updateAttachmentState(901, AttachmentState::ReadyForDownloadFromServerToClient);
            },
            {}, {}, attachmentsAsSeeded, tasksAsSeeded},
        AttachmentScenario {"StateChanged",
            [](AttachmentEngine *engine) {
                // The row of 902 goes from 15 to 9, the stored number of the new state.
                engine->updateAttachmentState(902, AttachmentState::UploadFromClientToServerFailed);
            },
            {"AttachmentUpdatedEngineEvent(902)"}, {}, {"901|100|10|15", "902|101|10|9"}, tasksAsSeeded},
        AttachmentScenario {"StateOfAMissingAttachment",
            [](AttachmentEngine *engine) { engine->updateAttachmentState(999, AttachmentState::Initial); },
            {}, {"Attachment not found by attachmentId= 999"}, attachmentsAsSeeded, tasksAsSeeded},
        // A move to another message and room keeps the row, its tasks and (with them) its file.
        AttachmentScenario {"UpdateIntoAnotherMessageAndRoom",
            [](AttachmentEngine *engine) { engine->updateAttachment(seededAttachmentWith(901, 102, 11)); },
            {"AttachmentUpdatedEngineEvent(901)"}, {}, {"901|102|11|15", "902|101|10|15"}, tasksAsSeeded},
        AttachmentScenario {"UpdateOntoAMissingMessage",
            [](AttachmentEngine *engine) { engine->updateAttachment(seededAttachmentWith(901, 999, 10)); },
            {}, {"\"TextMessage not found by textMessageId=999.\""}, attachmentsAsSeeded, tasksAsSeeded},
        AttachmentScenario {"UpdateWithARoomOtherThanTheMessages",
            [](AttachmentEngine *engine) { engine->updateAttachment(seededAttachmentWith(901, 101, 11)); },
            {}, {"attachment.roomId() != textMessage.roomId()"}, attachmentsAsSeeded, tasksAsSeeded},
        AttachmentScenario {"UpdateOfAMissingAttachment",
            [](AttachmentEngine *engine) { engine->updateAttachment(seededAttachmentWith(999, 100, 10)); },
            {}, {"Attachment not found by attachmentId= 999"}, attachmentsAsSeeded, tasksAsSeeded},
        AttachmentScenario {"CreateOrUpdateInIdOrder",
            [](AttachmentEngine *engine) {
                // 903 is put in before 902, yet the events are expected in id order. 902 exists
                // and is updated; 903 is new and is created, with the flag false. The file name is
                // not among the compared columns, so only the event shows the update of 902.
                Attachment renamed = seededAttachmentWith(902, 101, 10);
                renamed.setFileName("renamed.bin");
                engine->createOrUpdateAttachments(
                    AttachmentSet(QList<Attachment> {seededAttachmentWith(903, 100, 10), renamed}));
            },
            {"AttachmentUpdatedEngineEvent(902)", "AttachmentCreatedEngineEvent(903, false)"}, {},
            {"901|100|10|15", "902|101|10|15", "903|100|10|15"}, tasksAsSeeded},
        AttachmentScenario {"DeleteRemovesTheTasksSilently",
            [](AttachmentEngine *engine) { engine->deleteAttachmentByAttachmentId(901); },
            {"AttachmentDeletedEngineEvent(901, message 100)"}, {}, {"902|101|10|15"}, {}},
        AttachmentScenario {"DeleteWithoutTasks",
            [](AttachmentEngine *engine) { engine->deleteAttachmentByAttachmentId(902); },
            {"AttachmentDeletedEngineEvent(902, message 101)"}, {}, {"901|100|10|15"}, tasksAsSeeded},
        AttachmentScenario {"DeleteAMissingAttachment",
            [](AttachmentEngine *engine) { engine->deleteAttachmentByAttachmentId(999); }, {},
            {"Attachment not found by attachmentId= 999"}, attachmentsAsSeeded, tasksAsSeeded},
        AttachmentScenario {"DeleteByRoomAndRange",
            [](AttachmentEngine *engine) {
                // The upper bound is part of the range, since 902 is deleted too. The second call
                // finds nothing in room 11 and adds neither an event nor a Critical line.
                engine->deleteAttachmentsByRoomIdAndIdRange(10, EntityIdRange(1, 902));
                engine->deleteAttachmentsByRoomIdAndIdRange(11, EntityIdRange(1, 999));
            },
            {"AttachmentDeletedEngineEvent(901, message 100)",
                "AttachmentDeletedEngineEvent(902, message 101)"},
            {}, {}, {}},
        AttachmentScenario {"MoveIntoAnotherRoom",
            [](AttachmentEngine *engine) { engine->moveAttachmentToAnotherTextMessage(902, 102); },
            {"AttachmentUpdatedEngineEvent(902)"}, {}, {"901|100|10|15", "902|102|11|15"}, tasksAsSeeded},
        AttachmentScenario {"MoveOntoItsOwnMessage",
            [](AttachmentEngine *engine) { engine->moveAttachmentToAnotherTextMessage(902, 101); },
            {"AttachmentUpdatedEngineEvent(902)"}, {}, attachmentsAsSeeded, tasksAsSeeded},
        AttachmentScenario {"MoveRefusals",
            [](AttachmentEngine *engine) {
                // The first call fails on the attachment, the second on the target message. A
                // refusal does not stop the caller, so both lines appear in call order.
                engine->moveAttachmentToAnotherTextMessage(999, 101);
                engine->moveAttachmentToAnotherTextMessage(902, 999);
            },
            {},
            {"\"Attachment not found by attachmentId=999.\"",
                "\"TextMessage not found by textMessageId=999.\""},
            attachmentsAsSeeded, tasksAsSeeded}),
    [](const ::testing::TestParamInfo<AttachmentScenario> &info) { return std::string(info.param.name); });

using AttachmentEngineTest = AttachmentEngineFixture;

// This overload takes only the message id, file name and size, and returns the new record, or a
// null one when it refuses. The refusal is tried first to show that it uses up no id. The expected
// id 1 also shows that numbering does not continue from the seeded 901 and 902.
TEST_F(AttachmentEngineTest, FieldWiseCreationMakesAnInitialRecordInTheMessagesRoom)
{
    const Attachment refused = attachments()->createAttachment(999, "lost.txt", 5);
    EXPECT_TRUE(refused.isNull());
    EXPECT_EQ(logLines(QtCriticalMsg), QStringList {"TextMessage not found by textMessageId= 999"});

    const Attachment created = attachments()->createAttachment(102, "photo.jpg", 12345);
    // The refusal consumed no id.
    EXPECT_EQ(created.attachmentId(), 1);
    EXPECT_EQ(created.textMessageId(), 102);
    // The room was not passed in; it comes from message 102.
    EXPECT_EQ(created.roomId(), 11);
    EXPECT_EQ(created.attachmentState(), AttachmentState::Initial);
    EXPECT_EQ(created.fileName(), "photo.jpg");
    EXPECT_EQ(created.fileSize(), 12345);
    EXPECT_TRUE(created.fileChecksum().isEmpty());
    EXPECT_FALSE(created.properties().m_hasThumbnail);
    EXPECT_EQ(created.createdUtcMillis(), created.lastModifiedUtcMillis());
    // A time given in seconds would be about a thousand times smaller and fail this bound.
    EXPECT_GT(created.createdUtcMillis(), 1600000000000);
    EXPECT_EQ(m_events.summaries(), QStringList {"AttachmentCreatedEngineEvent(1, true)"});
    // The record must be readable before the turn ends; its committed row is checked only
    // afterwards.
    EXPECT_EQ(attachments()->attachmentByAttachmentId(1), created);
    finishTurn();
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM ATTACHMENT WHERE ATTACHMENT_ID = 1 AND ROOM_ID = 11"), 1);
}

// The update event carries the new and the stored record.
TEST_F(AttachmentEngineTest, StateChangeEventCarriesTheRecordBeforeAndAfter)
{
    Attachment newRecord;
    Attachment oldRecord;
    // The signal delivers every event as the base class, so the type has to be checked before the
    // static_cast. The records are copied into locals because the event itself cannot be relied on
    // after the handler returns.
    QObject::connect(engine(), &Engine::engineEvent, engine(), [&](const EngineEvent &event) {
        if (event.type() == EngineEventType::AttachmentUpdatedEngineEvent) {
            newRecord = static_cast<const AttachmentUpdatedEngineEvent &>(event).attachment();
            oldRecord = static_cast<const AttachmentUpdatedEngineEvent &>(event).oldAttachment();
        }
    });
    attachments()->updateAttachmentState(902, AttachmentState::ChecksumVerificationOnServerSideInProgress);
    EXPECT_EQ(oldRecord, seededAttachmentWith(902, 101, 10));
    EXPECT_EQ(newRecord.attachmentState(), AttachmentState::ChecksumVerificationOnServerSideInProgress);
    // A state change must also move the modification time forward, while the old record keeps its
    // earlier one.
    EXPECT_GT(newRecord.lastModifiedUtcMillis(), oldRecord.lastModifiedUtcMillis());
    EXPECT_EQ(attachments()->attachmentByAttachmentId(902), newRecord);

    // Setting the same state again ends with a debug line. The event count stays at 1, from the
    // first call.
    attachments()->updateAttachmentState(902, AttachmentState::ChecksumVerificationOnServerSideInProgress);
    EXPECT_TRUE(m_log.contains(QtDebugMsg, "Nothing to do"));
    EXPECT_EQ(m_events.records().size(), 1);
}

TEST_F(AttachmentEngineTest, Queries)
{
    EXPECT_EQ(attachments()->attachmentsByTextMessageId(100).attachmentIds(), FlatSet<qint64> {901});
    // The unknown id 999 is left out of the result and does not make the whole query fail.
    EXPECT_EQ(attachments()->attachmentsByAttachmentIds({902, 999, 901}).attachmentIds(),
        (FlatSet<qint64> {901, 902}));
    EXPECT_EQ(
        attachments()->attachmentIdToLastModifiedMapByRoomId(10).entityIds(), (FlatSet<qint64> {901, 902}));
    // A range of 902 to 902 still matches one attachment, so both bounds are included.
    EXPECT_EQ(attachments()
                  ->attachmentIdToLastModifiedMapByRoomIdAndIdRange(10, EntityIdRange(902, 902))
                  .entityIds(),
        FlatSet<qint64> {902});
    // With a page size of 1, the two attachments of room 10 fill two pages. The checksum asked for
    // separately must equal that of the page list, which needs the same page size in both calls.
    const EntityPageList pages = attachments()->attachmentPagesByRoomId(10, 1);
    EXPECT_EQ(pages.size(), 2);
    EXPECT_EQ(pages.summaryChecksum(), attachments()->attachmentSummaryChecksumByRoomId(10, 1));
    EXPECT_EQ(attachments()->attachmentCount(), 2);
    // None of the queries above may emit an event.
    EXPECT_TRUE(m_events.records().isEmpty());
}

} // namespace
