#include "AttachmentUploadTask.h"
#include "AttachmentUploadTaskDao.h"
#include "EngineTestFixture.h"
#include "SQLiteDatabase.h"
#include "StorageImpl.h"
#include "EngineEventType.h"
#include "TextMessageDao.h"
#include "TextMessageDeletedEngineEvent.h"
#include "TextMessageEngine.h"
#include "TextMessagesCreatedEngineEvent.h"

namespace {

// Users 1, 2 and 3; rooms 10 and 11. Message 101 (user 1, room 10) has the comments 102 (user 2)
// and 103 (user 3) and the attachment 901 with an upload task; 104 (user 2, room 10) stands alone.
class TextMessageEngineWritingTest : public EngineTestFixture
{
protected:
    void SetUp() override
    {
        EngineTestFixture::SetUp();
        for (qint64 userId = 1; userId <= 3; ++userId)
            addUser(userId);
        addRoom(10);
        addRoom(11);
    }

    void addThread()
    {
        addTextMessage(101, 1, 10);
        addTextMessage(102, 2, 10, 101);
        addTextMessage(103, 3, 10, 101);
        addTextMessage(104, 2, 10);
        addAttachment(901, 101, 10);
        storage()->attachmentUploadTaskDao()->insertOrReplaceAttachmentUploadTask(
            AttachmentUploadTask(901, "/up/901", AttachmentUploadTaskState::Active));
        finishTurn();
        m_log.clear();
    }

    TextMessageEngine *messages() const { return engine()->textMessageEngine(); }

    TextMessage storedMessage(qint64 textMessageId) const
    {
        return storage()->textMessageDao()->selectTextMessageByTextMessageId(textMessageId);
    }

    // Id | sender | room | parent of every committed message.
    QStringList committedMessages()
    {
        return committedRows(
            "SELECT TEXT_MESSAGE_ID, USER_ID, ROOM_ID, PARENT_TEXT_MESSAGE_ID FROM TEXT_MESSAGE ORDER BY 1");
    }
};

TEST_F(TextMessageEngineWritingTest, FieldWiseCreationSpendsTheIdAlsoWhenRefused)
{
    TextMessageProperties properties;
    properties.m_textMessageReadTimestamps.insert(3, 5); // replaced by the sender's own mark
    const qint64 refusedId = messages()->createTextMessage(
        1, 99, 0, TextMessageType::Regular, TextMarkupType::TextPlain, "lost", properties);
    EXPECT_EQ(refusedId, 1);
    EXPECT_EQ(logLines(QtCriticalMsg), QStringList {"\"Room not found by roomId=99.\""});
    EXPECT_TRUE(m_log.contains(QtDebugMsg, "doCreateTextMessage failed"));
    EXPECT_TRUE(m_events.records().isEmpty());

    const qint64 createdId = messages()->createTextMessage(
        2, 10, 0, TextMessageType::Issue, TextMarkupType::TextMarkdown, "**hi**", properties);
    EXPECT_EQ(createdId, 2);
    EXPECT_EQ(m_events.summaries(), QStringList {"TextMessagesCreatedEngineEvent({2}, true)"});
    const TextMessage created = storedMessage(2);
    ASSERT_FALSE(created.isNull());
    EXPECT_EQ(created.createdUtcMillis(), created.lastModifiedUtcMillis());
    EXPECT_EQ(created.properties().m_lastEditedUtcMillis, created.createdUtcMillis());
    EXPECT_EQ(created.properties().m_textMessageReadTimestamps,
        (TextMessageReadTimestamps {{2, created.createdUtcMillis()}}));
    EXPECT_EQ(created.textMessageType(), TextMessageType::Issue);
    finishTurn();
    EXPECT_EQ(committedMessages(), QStringList {"2|2|10|0"});
}

TEST_F(TextMessageEngineWritingTest, WholeMessageRefusals)
{
    addThread();
    const TextMessage existing = storedMessage(104);
    messages()->createTextMessage(existing);
    TextMessage byNobody(105, 7, 10, 0, TextMessageType::Regular, TextMarkupType::TextPlain, "x", {}, 1, 1);
    messages()->createTextMessage(byNobody);
    messages()->updateTextMessage(byNobody);
    messages()->deleteTextMessageByTextMessageId(105);
    EXPECT_EQ(logLines(QtCriticalMsg),
        (QStringList {"\"TextMessage already exists with textMessageId=104.\"",
            "\"User not found by userId=7.\"", "\"TextMessage not found by textMessageId=105.\"",
            "\"TextMessage not found by textMessageId=105.\""}));
    EXPECT_TRUE(m_events.records().isEmpty());
}

// Moving a commented message into another room deletes it with its cascade, then stores it
// anew: the comments stay deleted.
TEST_F(TextMessageEngineWritingTest, KeyChangingUpdateCascadesInOrder)
{
    addThread();
    TextMessage moved = storedMessage(101);
    moved = TextMessage(101, 1, 11, 0, moved.textMessageType(), moved.textMarkupType(), "moved",
        moved.properties(), moved.createdUtcMillis(), 5000);
    messages()->updateTextMessage(moved);

    EXPECT_EQ(m_events.summaries(),
        (QStringList {"TextMessageDeletedEngineEvent(102)", "TextMessageDeletedEngineEvent(103)",
            "AttachmentDeletedEngineEvent(901, message 101)", "TextMessageDeletedEngineEvent(101)",
            "TextMessagesUpdatedEngineEvent({101})"}));
    EXPECT_EQ(logLines(QtWarningMsg), QStringList {"TextMessage database keys or parent changed"});
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty());
    EXPECT_EQ(storedMessage(101), moved);
    finishTurn();
    EXPECT_EQ(committedMessages(), (QStringList {"101|1|11|0", "104|2|10|0"}));
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM ATTACHMENT"), 0);
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM ATTACHMENT_UPLOAD_TASK"), 0);
}

// The checks of the new sender and room run before anything is deleted.
TEST_F(TextMessageEngineWritingTest, KeyChangingUpdateIntoAMissingRoomChangesNothing)
{
    addThread();
    const TextMessage stored = storedMessage(101);
    const auto movedInto = [&stored](qint64 userId, qint64 roomId) {
        return TextMessage(101, userId, roomId, 0, stored.textMessageType(), stored.textMarkupType(), "moved",
            stored.properties(), stored.createdUtcMillis(), 5000);
    };
    messages()->updateTextMessage(movedInto(1, 99));
    messages()->createOrUpdateTextMessages(TextMessageSet(QList<TextMessage> {movedInto(7, 11)}));

    EXPECT_TRUE(m_events.records().isEmpty());
    EXPECT_EQ(logLines(QtCriticalMsg),
        (QStringList {"\"Room not found by roomId=99.\"", "\"User not found by userId=7.\""}));
    EXPECT_EQ(storedMessage(101), stored);
    finishTurn();
    EXPECT_EQ(
        committedMessages(), (QStringList {"101|1|10|0", "102|2|10|101", "103|3|10|101", "104|2|10|0"}));
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM ATTACHMENT_UPLOAD_TASK"), 1);
}

TEST_F(TextMessageEngineWritingTest, BulkCreateOrUpdateAnnouncesOnceEach)
{
    addThread();
    TextMessage edited = storedMessage(104);
    edited.setText("edited");
    const TextMessage fresh(
        200, 3, 11, 0, TextMessageType::Regular, TextMarkupType::TextPlain, "new", {}, 7, 7);
    QList<bool> createdFlags;
    QObject::connect(engine(), &Engine::engineEvent, engine(), [&createdFlags](const EngineEvent &event) {
        if (event.type() == EngineEventType::TextMessagesCreatedEngineEvent)
            createdFlags.append(static_cast<const TextMessagesCreatedEngineEvent &>(event).isNewlyCreated());
    });
    messages()->createOrUpdateTextMessages(TextMessageSet(QList<TextMessage> {fresh, edited}));

    EXPECT_EQ(m_events.summaries(),
        (QStringList {
            "TextMessagesCreatedEngineEvent({200}, false)", "TextMessagesUpdatedEngineEvent({104})"}));
    EXPECT_EQ(createdFlags, QList<bool> {false});
    EXPECT_TRUE(m_events.records().first().text.endsWith(", m_isNewlyCreated=false]"));
    EXPECT_EQ(storedMessage(104).text(), "edited");

    m_events.clear();
    messages()->createOrUpdateTextMessages(TextMessageSet());
    messages()->createOrUpdateTextMessages(TextMessageSet(QList<TextMessage> {edited}));
    EXPECT_EQ(m_events.summaries(), QStringList {"TextMessagesUpdatedEngineEvent({104})"});
}

TEST_F(TextMessageEngineWritingTest, DeletingACommentLeavesItsThread)
{
    addThread();
    messages()->deleteTextMessageByTextMessageId(102);
    EXPECT_EQ(m_events.summaries(), QStringList {"TextMessageDeletedEngineEvent(102)"});
    finishTurn();
    EXPECT_EQ(committedMessages(), (QStringList {"101|1|10|0", "103|3|10|101", "104|2|10|0"}));
}

// In parts, a message with its discussion goes in the order of the whole deletion, each call
// deleting at most as many as it may (at least one) and telling how many are left.
TEST_F(TextMessageEngineWritingTest, DeletingInPartsKeepsTheOrderOfTheWholeDeletion)
{
    addThread();
    addTextMessage(105, 1, 10, 102);
    finishTurn();
    EXPECT_EQ(messages()->deleteTextMessagePartlyByTextMessageId(101, 2), 2);
    EXPECT_EQ(messages()->deleteTextMessagePartlyByTextMessageId(101, 0), 1);
    finishTurn();
    EXPECT_EQ(committedMessages(), (QStringList {"101|1|10|0", "104|2|10|0"}));
    EXPECT_EQ(messages()->deleteTextMessagePartlyByTextMessageId(101, 5), 0);
    EXPECT_EQ(m_events.summaries(),
        (QStringList {"TextMessageDeletedEngineEvent(105)", "TextMessageDeletedEngineEvent(102)",
            "TextMessageDeletedEngineEvent(103)", "AttachmentDeletedEngineEvent(901, message 101)",
            "TextMessageDeletedEngineEvent(101)"}));
    EXPECT_EQ(messages()->deleteTextMessagePartlyByTextMessageId(101, 5), 0); // gone: only logged
    finishTurn();
    EXPECT_EQ(committedMessages(), QStringList {"104|2|10|0"});
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM ATTACHMENT"), 0);
}

// The ids are listed once before the first deletion: comments that a cascade removed before
// their turn are visited all the same and only logged.
TEST_F(TextMessageEngineWritingTest, BulkDeletesVisitEveryListedId)
{
    addThread();
    messages()->deleteTextMessagesByRoomId(10);
    EXPECT_EQ(m_events.summaries(),
        (QStringList {"TextMessageDeletedEngineEvent(102)", "TextMessageDeletedEngineEvent(103)",
            "AttachmentDeletedEngineEvent(901, message 101)", "TextMessageDeletedEngineEvent(101)",
            "TextMessageDeletedEngineEvent(104)"}));
    EXPECT_EQ(logLines(QtCriticalMsg),
        (QStringList {"\"TextMessage not found by textMessageId=102.\"",
            "\"TextMessage not found by textMessageId=103.\""}));

    addTextMessage(301, 1, 11);
    addTextMessage(302, 2, 11);
    addTextMessage(303, 1, 11, 302);
    m_events.clear();
    messages()->deleteTextMessagesByUserId(1); // a comment under another user's message too
    messages()->deleteTextMessagesByRoomIdAndIdRange(11, EntityIdRange(302, 302));
    EXPECT_EQ(m_events.summaries(),
        (QStringList {"TextMessageDeletedEngineEvent(301)", "TextMessageDeletedEngineEvent(303)",
            "TextMessageDeletedEngineEvent(302)"}));
    finishTurn();
    EXPECT_TRUE(committedMessages().isEmpty());
}

} // namespace

// A parent must already be stored in the message's room, so that no chain of parents can ever
// close into a loop; comments on comments stay possible.
TEST_F(TextMessageEngineWritingTest, AParentMustBeStoredInTheSameRoom)
{
    addThread();
    addTextMessage(301, 1, 11);
    finishTurn();
    m_log.clear();
    struct Case
    {
        const char *name;
        qint64 parentTextMessageId; // 0: the id the message itself is about to get
        bool accepted;
    };
    const QList<Case> cases {
        {"itself", 0, false},
        {"not yet stored", -2, false},
        {"missing", 999, false},
        {"in another room", 301, false},
        {"top-level", -10, true},
        {"a top-level message", 101, true},
        {"a comment", 102, true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_events.clear();
        m_log.clear();
        // The ids are drawn in sequence: the next message gets the one after the probe.
        const qint64 nextId = messages()->nextTextMessageId() + 1;
        qint64 parentId = testCase.parentTextMessageId;
        if (parentId == 0)
            parentId = nextId;
        else if (parentId == -2)
            parentId = nextId + 1;
        else if (parentId == -10)
            parentId = 0;
        const qint64 id = messages()->createTextMessage(
            2, 10, parentId, TextMessageType::Regular, TextMarkupType::TextPlain, "reply", {});
        ASSERT_EQ(id, nextId);
        if (testCase.accepted) {
            EXPECT_EQ(m_events.summaries(),
                QStringList {QStringLiteral("TextMessagesCreatedEngineEvent({%1}, true)").arg(id)});
            EXPECT_EQ(storedMessage(id).parentTextMessageId(), parentId);
        } else {
            EXPECT_TRUE(m_events.records().isEmpty());
            EXPECT_TRUE(storedMessage(id).isNull());
            EXPECT_EQ(logLines(QtCriticalMsg),
                QStringList {
                    QStringLiteral("\"Parent TextMessage not found by textMessageId=%1 in roomId=10.\"").arg(parentId)});
        }
    }
}

// A parent changed by an update obeys the same rule, and is checked before the old message goes
// with its cascade: a message cannot become a comment of itself or of its own comments.
TEST_F(TextMessageEngineWritingTest, AnUpdateCannotMakeAMessageAnswerItsOwnThread)
{
    addThread();
    const TextMessage stored = storedMessage(101);
    const auto answering = [&stored](qint64 parentTextMessageId) {
        return TextMessage(101, 1, 10, parentTextMessageId, stored.textMessageType(), stored.textMarkupType(),
            "moved", stored.properties(), stored.createdUtcMillis(), 5000);
    };
    messages()->updateTextMessage(answering(101));
    messages()->updateTextMessage(answering(103));
    messages()->createOrUpdateTextMessages(TextMessageSet(QList<TextMessage> {answering(102)}));
    EXPECT_TRUE(m_events.records().isEmpty());
    EXPECT_EQ(logLines(QtCriticalMsg),
        (QStringList {"\"Parent TextMessage not found by textMessageId=101 in roomId=10.\"",
            "\"Parent TextMessage not found by textMessageId=103 in roomId=10.\"",
            "\"Parent TextMessage not found by textMessageId=102 in roomId=10.\""}));
    finishTurn();
    EXPECT_EQ(
        committedMessages(), (QStringList {"101|1|10|0", "102|2|10|101", "103|3|10|101", "104|2|10|0"}));

    // Under another message of the room it is accepted.
    messages()->updateTextMessage(answering(104));
    EXPECT_EQ(m_events.summaries().last(), "TextMessagesUpdatedEngineEvent({101})");
    finishTurn();
    EXPECT_EQ(committedMessages(), (QStringList {"101|1|10|104", "104|2|10|0"}));
}

// Databases written before parents were checked may hold loops of parents: each such message
// is deleted once, with its one event.
TEST_F(TextMessageEngineWritingTest, DeletingLoopsOfParentsEndsWithEveryRowGone)
{
    addTextMessage(201, 1, 10, 201); // its own parent
    addTextMessage(202, 1, 10, 203); // 202 and 203 answer each other
    addTextMessage(203, 2, 10, 202);
    addAttachment(902, 203, 10);
    addTextMessage(204, 2, 10, 301); // its parent lies in another room
    addTextMessage(301, 1, 11);
    addTextMessage(205, 3, 10, 999); // its parent is missing
    addTextMessage(206, 3, 10, 205);
    finishTurn();
    m_log.clear();

    for (const qint64 id : {201, 202, 204, 205, 301})
        messages()->deleteTextMessageByTextMessageId(id);
    EXPECT_EQ(m_events.summaries(),
        (QStringList {"TextMessageDeletedEngineEvent(201)", "AttachmentDeletedEngineEvent(902, message 203)",
            "TextMessageDeletedEngineEvent(203)", "TextMessageDeletedEngineEvent(202)",
            "TextMessageDeletedEngineEvent(204)", "TextMessageDeletedEngineEvent(206)",
            "TextMessageDeletedEngineEvent(205)", "TextMessageDeletedEngineEvent(301)"}));
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty());
    finishTurn();
    EXPECT_TRUE(committedMessages().isEmpty());
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM ATTACHMENT"), 0);
}

// A chain of comments each answering the previous one is walked without recursion: its depth
// must not be bounded by the main thread's stack.
TEST_F(TextMessageEngineWritingTest, DeletingAVeryDeepChainOfComments)
{
    constexpr qint64 depth = 100000;
    addTextMessage(1, 1, 10);
    addTextMessage(depth + 1, 1, 10);
    finishTurn();
    // Written in one statement, with empty properties, as an old database may hold them.
    storageImpl()->database()->exec(QStringLiteral(
        "WITH RECURSIVE CHAIN(ID) AS (SELECT 2 UNION ALL SELECT ID + 1 FROM CHAIN WHERE ID < %1) "
        "INSERT INTO TEXT_MESSAGE (TEXT_MESSAGE_ID, USER_ID, ROOM_ID, PARENT_TEXT_MESSAGE_ID, "
        "TEXT_MESSAGE_TYPE, TEXT_MARKUP_TYPE, TEXT_MESSAGE_TEXT, PROPERTIES, CREATED_UTC_MILLIS, "
        "LAST_MODIFIED_UTC_MILLIS) SELECT ID, 1 + ID % 3, 10, ID - 1, M.TEXT_MESSAGE_TYPE, "
        "M.TEXT_MARKUP_TYPE, 'reply', X'', 1000 + ID, 1000 + ID FROM CHAIN, "
        "(SELECT * FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID = 1) AS M")
                                        .arg(depth));
    engine()->clearStorageCache();

    int deletions = 0;
    qint64 firstDeletedId = 0;
    qint64 lastDeletedId = 0;
    QObject::connect(engine(), &Engine::engineEvent, engine(), [&](const EngineEvent &event) {
        if (event.type() != EngineEventType::TextMessageDeletedEngineEvent)
            return;
        const qint64 id = static_cast<const TextMessageDeletedEngineEvent &>(event).deletedTextMessage().textMessageId();
        if (deletions++ == 0)
            firstDeletedId = id;
        lastDeletedId = id;
    });
    messages()->deleteTextMessageByTextMessageId(1);
    EXPECT_EQ(deletions, depth);
    EXPECT_EQ(firstDeletedId, depth); // the deepest comment first
    EXPECT_EQ(lastDeletedId, 1);
    finishTurn();
    EXPECT_EQ(committedMessages(), QStringList {QStringLiteral("%1|1|10|0").arg(depth + 1)});
}
