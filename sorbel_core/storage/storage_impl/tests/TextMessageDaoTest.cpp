/*
 * Exercises the storage of text messages against real SQLite tables: writing, updating, selecting
 * and deleting them through a DAO. The tests fill the tables with message(), whose arguments after
 * the id are the room, the discussion parent (0 for a top-level message) and the sender, then
 * compare loaded objects, id sets or raw column values. Links to rooms, senders and attachments
 * are enforced by the database, so rows need an existing user and room, and a refused statement
 * must leave the tables as they were. Message ids are set by hand except where the id sequence
 * itself is tested.
 */
#include "MessageTablesFixture.h"

#include "exceptions/DataLayerException.h"
#include "test_support/LogCapture.h"

namespace {

// Adds nothing to the base fixture; the separate class only gives these tests their own suite
// name.
class TextMessageDaoTest : public MessageTablesFixture
{
};

// Fills the priority, two read timestamps, the issue fields and a reply id. The round-trip test
// uses it so that a lost property shows up as an inequality, and the update test uses it as old
// content that must disappear completely.
TextMessageProperties fullProperties()
{
    TextMessageProperties properties;
    properties.m_priority = TextMessagePriority::High;
    properties.m_textMessageReadTimestamps.insert(2, 5000);
    properties.m_textMessageReadTimestamps.insert(3, 6000);
    properties.m_issueType = IssueType::Bug;
    properties.m_issueStatus = IssueStatus::InProgress;
    properties.m_issueAssignees = {3, 2};
    properties.m_repliedToTextMessageId = 4;
    return properties;
}

TEST_F(TextMessageDaoTest, IdsComeFromTheirOwnSequenceStartingAtOne)
{
    EXPECT_EQ(m_textMessageDao->nextTextMessageId(), 1);
    EXPECT_EQ(m_textMessageDao->nextTextMessageId(), 2);
    EXPECT_EQ(m_textMessageDao->nextTextMessageId(), 3);
    // Taking an attachment id between two message ids shows that the counters are separate: the
    // attachment gets 1, and the next message still gets 4.
    EXPECT_EQ(m_attachmentDao->nextAttachmentId(), 1);
    EXPECT_EQ(m_textMessageDao->nextTextMessageId(), 4);
}

TEST_F(TextMessageDaoTest, EveryColumnRoundTripsAndTheTextIsStoredAsABlob)
{
    // The texts cover a null string, plain ASCII, multi-byte characters and an embedded NUL. The
    // last one needs its explicit length of 8, because fromUtf8 would otherwise stop at the NUL
    // after four characters.
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QString::fromUtf8("Grüße, Ωμέγα, 日本語, emoji 🙂"),
        QString::fromUtf8("with\0nul", 8),
    };
    qint64 id = 0;
    for (const QString &text : texts) {
        ++id;
        // The timestamps are derived from the id, 1001 and 2001 for the first row, so they differ
        // from each other and from row to row, and swapped columns or a wrong row cannot compare
        // equal.
        const TextMessage stored(id, 2, 1, 0, TextMessageType::Issue, TextMarkupType::TextLatex, text,
            fullProperties(), 1000 + id, 2000 + id);
        m_textMessageDao->insertTextMessage(stored);
        const TextMessage loaded = m_textMessageDao->selectTextMessageByTextMessageId(id);
        EXPECT_FALSE(loaded.isNull());
        EXPECT_EQ(loaded, stored) << loaded.toString().toStdString();
        // This holds for the null QString as well: it has to be written as an empty blob, since a
        // NULL column would give "null" here.
        EXPECT_EQ(scalar(QStringLiteral("SELECT typeof(TEXT_MESSAGE_TEXT) FROM TEXT_MESSAGE WHERE "
                                        "TEXT_MESSAGE_ID = %1")
                             .arg(id)),
            "blob");
        // SQLite's length() counts bytes for a blob, but for text it counts characters up to the
        // first NUL. The NUL text must therefore give 8, where a text column would give 4.
        EXPECT_EQ(scalar(QStringLiteral("SELECT length(TEXT_MESSAGE_TEXT) FROM TEXT_MESSAGE WHERE "
                                        "TEXT_MESSAGE_ID = %1")
                             .arg(id)),
            QString::number(text.toUtf8().size()));
    }
    // An unknown id gives a null message, not an exception.
    EXPECT_TRUE(m_textMessageDao->selectTextMessageByTextMessageId(99).isNull());
}

TEST_F(TextMessageDaoTest, AnExistingIdOrAMissingUserOrRoomFailsAndChangesNothing)
{
    const TextMessage original = message(1, 1);
    m_textMessageDao->insertTextMessage(original);
    // Each entry breaks one constraint and is otherwise valid, so the exception can only come from
    // the id, the room or the user it is meant to test.
    const TextMessage failing[] = {
        message(1, 2, 0, 2, 7, 7, "replacement"), // existing id
        message(2, 9), // no such room
        message(3, 1, 0, 9), // no such user
    };
    for (const TextMessage &textMessage : failing) {
        try {
            m_textMessageDao->insertTextMessage(textMessage);
            // Reached only if the insert did not throw. ADD_FAILURE does not end the test, so the
            // remaining entries are still tried.
            ADD_FAILURE() << "no exception for " << textMessage.toString().toStdString();
        } catch (const DataLayerException &exception) {
            EXPECT_STREQ(exception.what(), "constraint failed");
        }
    }
    // The first failing entry carried id 1 with another room, sender and text. Finding the
    // original unchanged shows that an insert never acts as a replace.
    EXPECT_EQ(m_textMessageDao->selectTextMessageByTextMessageId(1), original);
    EXPECT_EQ(m_textMessageDao->selectTextMessageCount(), 1);
}

TEST_F(TextMessageDaoTest, UpdateRewritesEveryColumnIncludingTheReadTimestamps)
{
    m_textMessageDao->insertTextMessage(message(1, 1, 0, 1, 1000, 1000, "old", fullProperties()));
    TextMessageProperties properties;
    properties.m_textMessageReadTimestamps.insert(1, 9000);
    // Differs from the stored row in everything but the id, including the first timestamp, which
    // goes from 1000 to 1100. The old properties had read timestamps for 2 and 3 and the new ones
    // only for 1, so merging instead of replacing would fail the comparison.
    const TextMessage updated(1, 2, 2, 7, TextMessageType::Meeting, TextMarkupType::TextHtml,
        QString::fromUtf8("neu ü"), properties, 1100, 3000);
    m_textMessageDao->updateTextMessage(updated);
    EXPECT_EQ(m_textMessageDao->selectTextMessageByTextMessageId(1), updated);

    // No such row: nothing happens and nothing is reported.
    m_textMessageDao->updateTextMessage(message(5, 1));
    EXPECT_TRUE(m_textMessageDao->selectTextMessageByTextMessageId(5).isNull());
    EXPECT_EQ(m_textMessageDao->selectTextMessageCount(), 1);
}

TEST_F(TextMessageDaoTest, DeletesByIdUserRoomAndInclusiveIdRange)
{
    EXPECT_EQ(m_textMessageDao->selectTextMessageCount(), 0);
    // Puts 15 messages into room 1, with even ids at top level and odd ids in the discussion of
    // message 8. Deletion by room or range must treat both kinds alike.
    for (qint64 id = 8; id <= 22; ++id)
        m_textMessageDao->insertTextMessage(message(id, 1, id % 2 == 0 ? 0 : 8));
    m_textMessageDao->insertTextMessage(message(30, 2));
    m_textMessageDao->insertTextMessage(message(31, 2, 0, 2));
    m_textMessageDao->insertTextMessage(message(32, 3, 0, 2));

    // A default-constructed range matches nothing. Of the 18 rows only 30 and 31 go, both in room
    // 2 and within 10 to 40, which leaves 16; message 32 is also in that range but belongs to room
    // 3.
    m_textMessageDao->deleteTextMessagesByRoomIdAndIdRange(1, EntityIdRange());
    m_textMessageDao->deleteTextMessagesByRoomIdAndIdRange(2, EntityIdRange(10, 40));
    EXPECT_EQ(m_textMessageDao->selectTextMessageCount(), 16);
    // Both ends belong to the range: 10 and 20 are deleted, while 9 and 21 stay.
    m_textMessageDao->deleteTextMessagesByRoomIdAndIdRange(1, EntityIdRange(10, 20));
    EXPECT_EQ(m_textMessageDao->selectAllTextMessageIds(), (FlatSet<qint64> {8, 9, 21, 22, 32}));

    m_textMessageDao->deleteTextMessageByTextMessageId(9);
    // Deleting an id that is already gone is not an error and changes nothing.
    m_textMessageDao->deleteTextMessageByTextMessageId(9);
    EXPECT_EQ(m_textMessageDao->selectAllTextMessageIds(), (FlatSet<qint64> {8, 21, 22, 32}));

    // Message 32 is the last one left from user 2; the others come from message()'s default
    // sender, user 1.
    m_textMessageDao->deleteTextMessagesByUserId(2);
    EXPECT_EQ(m_textMessageDao->selectAllTextMessageIds(), (FlatSet<qint64> {8, 21, 22}));
    m_textMessageDao->deleteTextMessagesByRoomId(1);
    EXPECT_EQ(m_textMessageDao->selectTextMessageCount(), 0);
}

TEST_F(TextMessageDaoTest, DeletingAMessageWithAttachmentsFailsAndChangesNothing)
{
    m_textMessageDao->insertTextMessage(message(1, 1));
    m_textMessageDao->insertTextMessage(message(2, 1));
    m_attachmentDao->insertAttachment(attachment(1, 1, 1));
    // Runs one delete and expects the exact constraint error. A delete that passes is recorded as
    // a failure without ending the test, so the other variants still run.
    const auto expectConstraintFailure = [](const std::function<void()> &operation) {
        try {
            operation();
            ADD_FAILURE() << "no exception";
        } catch (const DataLayerException &exception) {
            EXPECT_STREQ(exception.what(), "constraint failed");
        }
    };
    expectConstraintFailure([this] { m_textMessageDao->deleteTextMessageByTextMessageId(1); });
    // Message 2 has no attachment and could be deleted on its own. It must survive all the same,
    // because a delete that covers several messages either removes all of them or none.
    expectConstraintFailure([this] { m_textMessageDao->deleteTextMessagesByRoomId(1); });
    expectConstraintFailure([this] { m_textMessageDao->deleteTextMessagesByUserId(1); });
    expectConstraintFailure([this] { m_textMessageDao->deleteTextMessagesByRoomIdAndIdRange(1, {1, 2}); });
    EXPECT_EQ(m_textMessageDao->selectAllTextMessageIds(), (FlatSet<qint64> {1, 2}));
    EXPECT_FALSE(m_attachmentDao->selectAttachmentByAttachmentId(1).isNull());

    // The attachments have to go first; after that the same delete that failed above succeeds.
    m_attachmentDao->deleteAttachmentsByTextMessageId(1);
    m_textMessageDao->deleteTextMessageByTextMessageId(1);
    EXPECT_EQ(m_textMessageDao->selectAllTextMessageIds(), (FlatSet<qint64> {2}));
}

TEST_F(TextMessageDaoTest, LastMessageOfAUserAndLastTopLevelMessageOfARoom)
{
    EXPECT_TRUE(m_textMessageDao->selectLastTopLevelTextMessageByRoomId(1).isNull());
    // Messages 1 to 4 are in room 1, with 3 and 4 in the discussion of message 1. Rooms 2 and 3
    // get one message each, the one in room 3 being a discussion message.
    m_textMessageDao->insertTextMessage(message(1, 1, 0, 1));
    m_textMessageDao->insertTextMessage(message(2, 1, 0, 2));
    m_textMessageDao->insertTextMessage(message(3, 1, 1, 1));
    m_textMessageDao->insertTextMessage(message(4, 1, 1, 2));
    m_textMessageDao->insertTextMessage(message(5, 2, 0, 1));
    m_textMessageDao->insertTextMessage(message(6, 3, 1, 1));

    // The last message of a user includes discussion messages, so user 1 gets 3 and not 1.
    EXPECT_EQ(m_textMessageDao->selectLastTextMessageByUserIdAndRoomId(1, 1).textMessageId(), 3);
    EXPECT_EQ(m_textMessageDao->selectLastTextMessageByUserIdAndRoomId(2, 1).textMessageId(), 4);
    EXPECT_TRUE(m_textMessageDao->selectLastTextMessageByUserIdAndRoomId(2, 2).isNull());
    // Messages 3 and 4 are newer, but they have a parent, so the last top-level message is 2.
    EXPECT_EQ(m_textMessageDao->selectLastTopLevelTextMessageByRoomId(1).textMessageId(), 2);
    EXPECT_EQ(m_textMessageDao->selectLastTopLevelTextMessageByRoomId(1), message(2, 1, 0, 2));
    // A room with discussion messages only.
    EXPECT_TRUE(m_textMessageDao->selectLastTopLevelTextMessageByRoomId(3).isNull());
}

TEST_F(TextMessageDaoTest, SetsByIdListsAndByRoomsAndType)
{
    const TextMessageType types[]
        = {TextMessageType::Regular, TextMessageType::Meeting, TextMessageType::Issue};
    qint64 id = 0;
    // Ids run through the types within each room: room 1 holds 1 to 3, room 2 holds 4 to 6 and
    // room 3 holds 7 to 9. The Meeting messages are thus 2, 5 and 8.
    for (qint64 roomId = 1; roomId <= 3; ++roomId) {
        for (const TextMessageType &type : types) {
            ++id;
            m_textMessageDao->insertTextMessage(
                message(id, roomId, 0, 1, 1000, 1000, "text", TextMessageProperties(), type));
        }
    }
    EXPECT_EQ(ids(m_textMessageDao->selectTextMessagesByRoomIdsAndTextMessageType(
                  {1, 3}, TextMessageType::Meeting)),
        (FlatSet<qint64> {2, 8}));
    EXPECT_EQ(
        ids(m_textMessageDao->selectTextMessagesByRoomIdsAndTextMessageType({2}, TextMessageType::Regular)),
        (FlatSet<qint64> {4}));
    // An empty room list selects nothing; it does not mean all rooms.
    EXPECT_TRUE(m_textMessageDao->selectTextMessagesByRoomIdsAndTextMessageType({}, TextMessageType::Issue)
                    .isEmpty());

    // The unknown id 40 is skipped without an error, and the result is ordered by id whatever the
    // order of the request, so position 2 holds message 9.
    const TextMessageSet selected = m_textMessageDao->selectTextMessagesByTextMessageIds({9, 2, 40, 5});
    EXPECT_EQ(ids(selected), (FlatSet<qint64> {2, 5, 9}));
    EXPECT_EQ(selected.at(2),
        message(9, 3, 0, 1, 1000, 1000, "text", TextMessageProperties(), TextMessageType::Issue));
    EXPECT_TRUE(m_textMessageDao->selectTextMessagesByTextMessageIds({}).isEmpty());
}

TEST_F(TextMessageDaoTest, IdSetsBySenderAndRoom)
{
    EXPECT_TRUE(m_textMessageDao->selectAllTextMessageIds().isEmpty());
    m_textMessageDao->insertTextMessage(message(5, 1, 0, 3));
    m_textMessageDao->insertTextMessage(message(6, 1, 5, 1));
    m_textMessageDao->insertTextMessage(message(7, 2, 0, 3));
    m_textMessageDao->insertTextMessage(message(8, 1, 0, 3));
    m_textMessageDao->insertTextMessage(message(9, 2, 0, 2));

    EXPECT_EQ(m_textMessageDao->selectAllTextMessageIds(), (FlatSet<qint64> {5, 6, 7, 8, 9}));
    EXPECT_EQ(m_textMessageDao->selectTextMessageIdsByUserId(3), (FlatSet<qint64> {5, 7, 8}));
    EXPECT_EQ(m_textMessageDao->selectTextMessageIdsByUserIdAndRoomId(3, 1), (FlatSet<qint64> {5, 8}));
    EXPECT_TRUE(m_textMessageDao->selectTextMessageIdsByUserIdAndRoomId(1, 2).isEmpty());
    // Each sender appears once: user 3 wrote both 5 and 8 in room 1. User 1 counts although
    // message 6 is a discussion message.
    EXPECT_EQ(m_textMessageDao->selectSenderUserIdsByRoomId(1), (FlatSet<qint64> {1, 3}));
    EXPECT_EQ(m_textMessageDao->selectSenderUserIdsByRoomId(2), (FlatSet<qint64> {2, 3}));
    EXPECT_TRUE(m_textMessageDao->selectSenderUserIdsByRoomId(3).isEmpty());
    EXPECT_EQ(m_textMessageDao->selectTextMessageCount(), 5);
}

TEST_F(TextMessageDaoTest, StoredValuesOutsideTheEnumerationsReadBackAsTheirDefaults)
{
    m_textMessageDao->insertTextMessage(message(1, 1));
    // Writes the numbers directly in SQL, since the typed setters of a message offer only the
    // enumerators.
    m_database->exec("UPDATE TEXT_MESSAGE SET TEXT_MESSAGE_TYPE = 7, TEXT_MARKUP_TYPE = 9");
    test_support::LogCapture log;
    const TextMessage loaded = m_textMessageDao->selectTextMessageByTextMessageId(1);
    EXPECT_EQ(loaded.textMessageType(), TextMessageType::Regular);
    EXPECT_EQ(loaded.textMarkupType(), TextMarkupType::TextPlain);
    EXPECT_EQ(loaded.text(), "text");
    // One log line for each of the two bad columns; the rest of the row is still read normally.
    EXPECT_EQ(log.linesContaining("Unexpected value:").size(), 2);
}

} // namespace
