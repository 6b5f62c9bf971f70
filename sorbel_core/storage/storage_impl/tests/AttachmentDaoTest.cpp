/*
 * Tests the attachment table through its DAO: round trips, constraint failures, updates, set
 * reads, deletes and the checksums over a room's attachments. Each test starts with four messages
 * that SetUp writes, because an attachment must refer to an existing message and room. The user of
 * an attachment follows from its message, so the spread of the messages over two users and two
 * rooms decides what the reads and deletes by user or room return. Some checks go past the DAO
 * with plain SQL to see or change what is stored.
 */
#include "MessageTablesFixture.h"

#include "exceptions/DataLayerException.h"
#include "test_support/LogCapture.h"

namespace {

class AttachmentDaoTest : public MessageTablesFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, since the inserts below already use its DAO.
        MessageTablesFixture::SetUp();
        // Messages 1 and 2 of user 1 and message 3 of user 2 in room 1; message 4 of user 1 in room 2.
        m_textMessageDao->insertTextMessage(message(1, 1, 0, 1));
        m_textMessageDao->insertTextMessage(message(2, 1, 0, 1));
        m_textMessageDao->insertTextMessage(message(3, 1, 0, 2));
        m_textMessageDao->insertTextMessage(message(4, 2, 0, 1));
    }

    // Returns the digest as lower-case hex, so that the tests can compare it with string literals.
    // The page size is handed on unchanged, including 0.
    QByteArray summaryChecksum(qint64 roomId, int pageSize)
    {
        return m_attachmentDao->selectAttachmentSummaryChecksumByRoomId(roomId, pageSize).toHex();
    }
};

TEST_F(AttachmentDaoTest, EveryColumnRoundTrips)
{
    // The helper's arguments are attachment id, message id and room id, here attachment 5 on
    // message 1 in room 1.
    const Attachment full = attachment(5, 1, 1);
    const Attachment empty(
        6, 1, 1, AttachmentState::Initial, QString(), 0, QByteArray(), AttachmentProperties(), 1, 2);
    // The size of 9,000,000,000 does not fit into 32 bits, and the checksum starts with a zero
    // byte, which would cut it to nothing if it were handled as a C string.
    const Attachment nonAscii(7, 2, 1, AttachmentState::ChecksumVerificationOnServerSideMismatch,
        QString::fromUtf8("Übersicht – 報告.pdf"), 9'000'000'000, QByteArray::fromHex("00ff10"),
        AttachmentProperties(), 3, 4);
    for (const Attachment &stored : {full, empty, nonAscii}) {
        m_attachmentDao->insertAttachment(stored);
        EXPECT_EQ(m_attachmentDao->selectAttachmentByAttachmentId(stored.attachmentId()), stored)
            << stored.toString().toStdString();
    }
    // The file name is a TEXT, the checksum a BLOB, both empty rather than NULL.
    EXPECT_EQ(
        scalar(
            "SELECT typeof(FILE_NAME) || ',' || length(FILE_NAME) || ',' || typeof(FILE_CHECKSUM) || ',' || "
            "length(FILE_CHECKSUM) FROM ATTACHMENT WHERE ATTACHMENT_ID = 6"),
        "text,0,blob,0");
    // An unknown id gives a null attachment, not an exception.
    EXPECT_TRUE(m_attachmentDao->selectAttachmentByAttachmentId(99).isNull());
    EXPECT_EQ(m_attachmentDao->selectAttachmentCount(), 3);
}

TEST_F(AttachmentDaoTest, WritesThatBreakAConstraintFail)
{
    m_attachmentDao->insertAttachment(attachment(1, 1, 1));
    // Each entry breaks one constraint only; its other values refer to rows that exist.
    const Attachment failing[] = {
        attachment(1, 2, 1), // existing id
        attachment(2, 9, 1), // no such message
        attachment(3, 1, 9), // no such room
    };
    for (const Attachment &stored : failing) {
        // The exception is caught by hand because its text is checked too, which EXPECT_THROW
        // cannot do.
        try {
            m_attachmentDao->insertAttachment(stored);
            ADD_FAILURE() << "no exception for " << stored.toString().toStdString();
        } catch (const DataLayerException &exception) {
            EXPECT_STREQ(exception.what(), "constraint failed");
        }
    }
    // The rejected insert with id 1 named message 2. The stored row still names message 1, so a
    // duplicate id neither replaces nor alters the existing row.
    EXPECT_EQ(m_attachmentDao->selectAttachmentByAttachmentId(1), attachment(1, 1, 1));
    EXPECT_EQ(m_attachmentDao->selectAttachmentCount(), 1);
    // Message 9 does not exist, so the foreign key is enforced for updates as well as for inserts.
    EXPECT_THROW(m_attachmentDao->updateAttachment(attachment(1, 9, 1)), DataLayerException);
}

TEST_F(AttachmentDaoTest, UpdateRewritesEveryColumnAndCanMoveToAnotherMessage)
{
    m_attachmentDao->insertAttachment(attachment(1, 1, 1));
    AttachmentProperties properties;
    // Every value differs from the inserted row except the id, which is the key of the update. The
    // attachment moves to message 4 together with that message's room 2.
    const Attachment moved(1, 4, 2, AttachmentState::UploadFromClientToServerFailed, "other.txt", 10,
        QByteArray("sum"), properties, 7, 8);
    m_attachmentDao->updateAttachment(moved);
    EXPECT_EQ(m_attachmentDao->selectAttachmentByAttachmentId(1), moved);
    // Updating an id that has no row is silently a no-op: nothing is thrown, and the count of 1
    // shows that no row was added.
    m_attachmentDao->updateAttachment(attachment(2, 1, 1));
    EXPECT_EQ(m_attachmentDao->selectAttachmentCount(), 1);
}

TEST_F(AttachmentDaoTest, SetsOfAMessageOfIdsAndOfAUser)
{
    // The ids are inserted out of order on purpose, so that a result in id order cannot come from
    // the insertion order.
    for (const auto &[id, textMessageId, roomId] :
        QList<std::tuple<qint64, qint64, qint64>> {{3, 1, 1}, {1, 1, 1}, {2, 2, 1}, {4, 3, 1}, {5, 4, 2}})
        m_attachmentDao->insertAttachment(attachment(id, textMessageId, roomId));

    const AttachmentSet ofMessage = m_attachmentDao->selectAttachmentsByTextMessageId(1);
    EXPECT_EQ(ofMessage.attachmentIds(), (FlatSet<qint64> {1, 3}));
    // Position 1 is the second element. Attachment 3 was inserted before 1 but stands after it, so
    // the set is ordered by id.
    EXPECT_EQ(ofMessage.at(1), attachment(3, 1, 1));
    EXPECT_TRUE(m_attachmentDao->selectAttachmentsByTextMessageId(3 + 10).isEmpty());
    // The unknown id 77 is left out without an error, and an empty id set in the check further
    // down gives an empty result.
    EXPECT_EQ(m_attachmentDao->selectAttachmentsByAttachmentIds({5, 2, 77}).attachmentIds(),
        (FlatSet<qint64> {2, 5}));
    EXPECT_TRUE(m_attachmentDao->selectAttachmentsByAttachmentIds({}).isEmpty());
    // User 1 wrote messages 1, 2 and 4. These carry attachments 1 and 3, then 2, then 5, so the
    // result spans both rooms; attachment 4 hangs on user 2's message 3.
    EXPECT_EQ(m_attachmentDao->selectAttachmentIdsByUserId(1), (FlatSet<qint64> {1, 2, 3, 5}));
    EXPECT_EQ(m_attachmentDao->selectAttachmentIdsByUserId(2), (FlatSet<qint64> {4}));
    EXPECT_TRUE(m_attachmentDao->selectAttachmentIdsByUserId(3).isEmpty());
}

TEST_F(AttachmentDaoTest, DeletesByIdMessageRoomAndUser)
{
    // The message number runs 1, 2, 3, 4 and starts over: id 5 gives (5 - 1) % 4 + 1 = 1. Only id
    // 4 has the remainder 3 and goes to room 2, to match the room of message 4.
    for (qint64 id = 1; id <= 6; ++id)
        m_attachmentDao->insertAttachment(attachment(id, (id - 1) % 4 + 1, (id - 1) % 4 == 3 ? 2 : 1));
    // Attachments: 1 and 5 on message 1, 2 and 6 on message 2, 3 on message 3, 4 on message 4.
    m_attachmentDao->deleteAttachmentByAttachmentId(5);
    // Deleting the same id again must not fail.
    m_attachmentDao->deleteAttachmentByAttachmentId(5);
    // Removes attachments 2 and 6, which leaves 1, 3 and 4 after the earlier delete of 5.
    m_attachmentDao->deleteAttachmentsByTextMessageId(2);
    EXPECT_EQ(m_attachmentDao->selectAttachmentsByAttachmentIds({1, 2, 3, 4, 5, 6}).attachmentIds(),
        (FlatSet<qint64> {1, 3, 4}));
    // User 1's attachments in every room; user 2's stay.
    m_attachmentDao->deleteAttachmentsByUserId(1);
    EXPECT_EQ(
        m_attachmentDao->selectAttachmentsByAttachmentIds({1, 3, 4}).attachmentIds(), (FlatSet<qint64> {3}));
    // Gives room 2 an attachment again, so that the delete for room 1 has something it must spare.
    m_attachmentDao->insertAttachment(attachment(7, 4, 2));
    m_attachmentDao->deleteAttachmentsByRoomId(1);
    EXPECT_EQ(
        m_attachmentDao->selectAttachmentsByAttachmentIds({3, 7}).attachmentIds(), (FlatSet<qint64> {7}));
}

TEST_F(AttachmentDaoTest, IdToLastModifiedMapsAndSummaryChecksums)
{
    // A room without attachments has the SHA-1 of empty input as its checksum.
    EXPECT_EQ(summaryChecksum(1, 1), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // The fourth argument is the last-modified time. Id 2 is written before id 1, so the expected
    // values below cannot depend on the order of insertion.
    m_attachmentDao->insertAttachment(attachment(2, 1, 1, 200));
    m_attachmentDao->insertAttachment(attachment(1, 1, 1, 100));
    m_attachmentDao->insertAttachment(attachment(5, 2, 1, 500));
    m_attachmentDao->insertAttachment(attachment(9, 3, 1, 900));
    m_attachmentDao->insertAttachment(attachment(10, 4, 2, 1000));

    EXPECT_EQ(m_attachmentDao->selectAttachmentIdToLastModifiedMapByRoomId(1),
        (EntityIdToLastModifiedMap {{1, 100}, {2, 200}, {5, 500}, {9, 900}}));
    // Both ends of the range count: 5 and 9 are returned themselves.
    EXPECT_EQ(m_attachmentDao->selectAttachmentIdToLastModifiedMapByRoomIdAndIdRange(1, {5, 9}),
        (EntityIdToLastModifiedMap {{5, 500}, {9, 900}}));
    // Room 2 holds only attachment 10, outside the range. Ids 1 to 9 exist in room 1 alone, so the
    // room has to be part of the condition.
    EXPECT_TRUE(m_attachmentDao->selectAttachmentIdToLastModifiedMapByRoomIdAndIdRange(2, {1, 9}).isEmpty());

    // Leaves just (1, 100) and (2, 200) in room 1, the two entries that the expected digests below
    // are made of.
    m_attachmentDao->deleteAttachmentByAttachmentId(5);
    m_attachmentDao->deleteAttachmentByAttachmentId(9);
    // The same vectors as for text messages: SHA-1 over the page digests of (1, 100) and (2, 200).
    EXPECT_EQ(summaryChecksum(1, 1), "9e00e1a02f657078acb11a438243938e1514452d");
    // A page size of 0 gives the same result as 1. With 2, both entries share one page and the
    // checksum differs, so two sides can compare checksums only if they use the same page size.
    EXPECT_EQ(summaryChecksum(1, 0), "9e00e1a02f657078acb11a438243938e1514452d");
    EXPECT_EQ(summaryChecksum(1, 2), "427049f0f45ea30e3e0ab60387cc8531ce61735a");

    // A new state alone keeps the checksum; a new last-modified time changes it.
    Attachment changed = attachment(2, 1, 1, 200);
    changed.setAttachmentState(AttachmentState::UploadFromClientToServerInProgress);
    m_attachmentDao->updateAttachment(changed);
    EXPECT_EQ(summaryChecksum(1, 1), "9e00e1a02f657078acb11a438243938e1514452d");
    changed.setLastModifiedUtcMillis(201);
    m_attachmentDao->updateAttachment(changed);
    EXPECT_NE(summaryChecksum(1, 1), "9e00e1a02f657078acb11a438243938e1514452d");
}

TEST_F(AttachmentDaoTest, AnUnknownStoredStateReadsBackAsInitial)
{
    m_attachmentDao->insertAttachment(attachment(1, 1, 1));
    // Plain SQL puts a number into the column that no insert through the DAO would write from a
    // valid state.
    m_database->exec("UPDATE ATTACHMENT SET ATTACHMENT_STATE = 2");
    // The capture has to exist before the select, since the message is logged while the row is
    // read.
    test_support::LogCapture log;
    EXPECT_EQ(m_attachmentDao->selectAttachmentByAttachmentId(1).attachmentState(), AttachmentState::Initial);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Unexpected intValue:"));
}

} // namespace
