/*
 * Checks what AttachmentCache keeps in memory and when it lets go of it. The cache sits on
 * m_attachmentDao, which counts calls by operation name, so each test makes some calls and then
 * reads queries to tell an answer from memory from one that went to the database. The counts add
 * up over a test unless reset is called. Expected values are partly taken from m_sqlAttachmentDao
 * directly, which does not raise the counts.
 */
#include "MessageStoreFixture.h"

#include "impl/AttachmentCache.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

using storage_cache_impl::AttachmentCache;

namespace {

class AttachmentCacheTest : public MessageStoreFixture
{
protected:
    void SetUp() override
    {
        MessageStoreFixture::SetUp();
        // Messages 1 to 3 go into room 1 and message 4 into room 2, so that tests can touch one
        // room and watch the other.
        for (qint64 id = 1; id <= 4; ++id)
            m_sqlTextMessageDao->insertTextMessage(message(id, id <= 3 ? 1 : 2));
        m_cache = std::make_unique<AttachmentCache>(m_attachmentDao.get());
    }
    void TearDown() override
    {
        // The cache holds a plain pointer to the fixture's data-access object, so it goes before
        // the base class tears that down.
        m_cache.reset();
        MessageStoreFixture::TearDown();
    }

    int queries(const char *operation) const { return m_attachmentDao->count(QLatin1StringView(operation)); }

    std::unique_ptr<AttachmentCache> m_cache;
};

} // namespace

TEST_F(AttachmentCacheTest, SingleReadsAreRememberedAndMissesAreNot)
{
    m_cache->insertAttachment(attachment(7, 1, 1));
    EXPECT_EQ(m_cache->selectAttachmentByAttachmentId(7), attachment(7, 1, 1));
    EXPECT_EQ(m_cache->selectAttachmentByAttachmentId(7), attachment(7, 1, 1));
    // One query for two reads: the insert alone put nothing into memory, the first read did.
    EXPECT_EQ(queries("selectAttachmentByAttachmentId"), 1);
    EXPECT_TRUE(m_cache->selectAttachmentByAttachmentId(8).isNull());
    EXPECT_TRUE(m_cache->selectAttachmentByAttachmentId(8).isNull());
    // Both reads of the missing id 8 went to the database, which makes 1 + 2 = 3. A miss that was
    // remembered would have left the count at 2.
    EXPECT_EQ(queries("selectAttachmentByAttachmentId"), 3);

    EXPECT_EQ(m_cache->selectAttachmentsByAttachmentIds({8, 7}).attachmentIds(), (FlatSet<qint64> {7}));
    // Attachment 7 came from memory and only 8 was asked for again, by a single read, so the count
    // goes from 3 to 4 and the bulk query is not used.
    EXPECT_EQ(queries("selectAttachmentByAttachmentId"), 4);
    EXPECT_EQ(queries("selectAttachmentsByAttachmentIds"), 0);
}

TEST_F(AttachmentCacheTest, TheLeastRecentlyUsedOfMoreThan1024IsEvicted)
{
    for (qint64 id = 1; id <= 1025; ++id)
        m_cache->insertAttachment(attachment(id, 1, 1));
    // Inserts leave nothing in memory, so these reads alone set the order of use: 1 is the oldest,
    // 1024 the newest, and the cache is full.
    for (qint64 id = 1; id <= 1024; ++id)
        m_cache->selectAttachmentByAttachmentId(id);
    m_cache->selectAttachmentByAttachmentId(1); // used again: saved
    m_cache->selectAttachmentByAttachmentId(1025); // evicts 2
    // Starts the counts again from 0, so that the checks below see only the two reads that follow.
    m_attachmentDao->reset();
    // Read before 2, because bringing 2 back into the full cache evicts another entry.
    m_cache->selectAttachmentByAttachmentId(1);
    EXPECT_EQ(queries("selectAttachmentByAttachmentId"), 0);
    m_cache->selectAttachmentByAttachmentId(2);
    EXPECT_EQ(queries("selectAttachmentByAttachmentId"), 1);
}

TEST_F(AttachmentCacheTest, MessageAttachmentsAreForgottenByWritesOfTheMessage)
{
    m_cache->insertAttachment(attachment(1, 3, 1));
    m_cache->insertAttachment(attachment(2, 3, 1));
    EXPECT_EQ(m_cache->selectAttachmentsByTextMessageId(3).attachmentIds(), (FlatSet<qint64> {1, 2}));
    EXPECT_TRUE(m_cache->selectAttachmentsByTextMessageId(2).isEmpty());
    m_cache->selectAttachmentsByTextMessageId(3);
    m_cache->selectAttachmentsByTextMessageId(2);
    m_cache->selectAttachmentByAttachmentId(1);
    // Four reads, two queries: the empty list of message 2 is remembered just like the filled one
    // of message 3.
    EXPECT_EQ(queries("selectAttachmentsByTextMessageId"), 2);
    // Reading a message's list also puts its attachments into memory, so the single read of
    // attachment 1 needs no query.
    EXPECT_EQ(queries("selectAttachmentByAttachmentId"), 0);

    // A third attachment of message 3: the next read asks the database and sees all three.
    m_cache->insertAttachment(attachment(3, 3, 1));
    EXPECT_EQ(m_cache->selectAttachmentsByTextMessageId(3).attachmentIds(), (FlatSet<qint64> {1, 2, 3}));
    EXPECT_EQ(queries("selectAttachmentsByTextMessageId"), 3);

    // Moving attachment 3 to message 4 forgets both messages.
    m_cache->selectAttachmentsByTextMessageId(4);
    // Same id as attachment 3, but with message 4 as its message.
    Attachment moved(3, 4, 1, AttachmentState::ReadyForDownloadFromServerToClient, "file3.bin", 1234,
        QByteArray(20, '\x5a'), AttachmentProperties(), 1500, 2500);
    m_cache->updateAttachment(moved);
    // The fourth query is the read of message 4 just before the move. It placed an empty list in
    // memory, which would hide the moved attachment if only the old message were forgotten.
    EXPECT_EQ(queries("selectAttachmentsByTextMessageId"), 4);
    EXPECT_EQ(m_cache->selectAttachmentsByTextMessageId(3).attachmentIds(), (FlatSet<qint64> {1, 2}));
    EXPECT_EQ(m_cache->selectAttachmentsByTextMessageId(4).attachmentIds(), (FlatSet<qint64> {3}));
    // One new query for each of the two messages, 4 + 2 = 6, shows that neither list was answered
    // from memory.
    EXPECT_EQ(queries("selectAttachmentsByTextMessageId"), 6);
    EXPECT_EQ(m_cache->selectAttachmentByAttachmentId(3), moved);

    // Deleting forgets the message's ids too.
    m_cache->deleteAttachmentByAttachmentId(1);
    EXPECT_EQ(m_cache->selectAttachmentsByTextMessageId(3).attachmentIds(), (FlatSet<qint64> {2}));
    EXPECT_EQ(queries("selectAttachmentsByTextMessageId"), 7);
}

TEST_F(AttachmentCacheTest, MissingAttachmentsAreNotWritten)
{
    // Must exist before the update, so that the message logged by it is captured.
    test_support::LogCapture log;
    m_cache->updateAttachment(attachment(9, 1, 1));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Attachment not found by attachmentId 9"));
    EXPECT_EQ(queries("updateAttachment"), 0);
    m_cache->deleteAttachmentByAttachmentId(9);
    EXPECT_EQ(queries("deleteAttachmentByAttachmentId"), 0);
    // The update of an unknown id must not turn into an insert.
    EXPECT_EQ(m_sqlAttachmentDao->selectAttachmentCount(), 0);
}

TEST_F(AttachmentCacheTest, ChecksumsAndMapsComeFromMemory)
{
    // The ids spread over messages 1 to 3, all in room 1: id 3 goes to message 1, id 1 to message
    // 2, id 2 to message 3. The last-modified values run from 2001 to 2150 without repeats.
    for (qint64 id = 1; id <= 150; ++id)
        m_cache->insertAttachment(attachment(id, 1 + id % 3, 1, 2000 + id));
    const QByteArray checksum = m_cache->selectAttachmentSummaryChecksumByRoomId(1, 100);
    // The cache computes the checksum itself from the map of ids and last-modified values, and it
    // must equal the one the database layer computes.
    EXPECT_EQ(checksum, m_sqlAttachmentDao->selectAttachmentSummaryChecksumByRoomId(1, 100));
    EXPECT_EQ(m_cache->selectAttachmentSummaryChecksumByRoomId(1, 100), checksum);
    // A single read of the room's map serves both checksum calls; the range read below uses it as
    // well.
    EXPECT_EQ(queries("selectAttachmentIdToLastModifiedMapByRoomId"), 1);
    EXPECT_EQ(m_cache->selectAttachmentIdToLastModifiedMapByRoomIdAndIdRange(1, EntityIdRange(10, 20)),
        m_sqlAttachmentDao->selectAttachmentIdToLastModifiedMapByRoomIdAndIdRange(1, EntityIdRange(10, 20)));
    EXPECT_EQ(queries("selectAttachmentSummaryChecksumByRoomId"), 0);
    EXPECT_EQ(queries("selectAttachmentIdToLastModifiedMapByRoomIdAndIdRange"), 0);

    // An insert drops the room's checksum; the next one is computed from the updated map in memory.
    m_cache->insertAttachment(attachment(151, 1, 1, 9999));
    const QByteArray updated = m_cache->selectAttachmentSummaryChecksumByRoomId(1, 100);
    EXPECT_NE(updated, checksum);
    EXPECT_EQ(updated, m_sqlAttachmentDao->selectAttachmentSummaryChecksumByRoomId(1, 100));
    // Still one map query: the insert added attachment 151 to the map in memory instead of
    // dropping it.
    EXPECT_EQ(queries("selectAttachmentIdToLastModifiedMapByRoomId"), 1);
}

TEST_F(AttachmentCacheTest, BulkDeletesAndClearEmptyEverything)
{
    // Attachments 1 and 2 belong to message 1 in room 1, attachment 3 to message 4 in room 2.
    for (qint64 id = 1; id <= 3; ++id)
        m_cache->insertAttachment(attachment(id, id == 3 ? 4 : 1, id == 3 ? 2 : 1));
    // Puts something into every part of the cache. Attachment 3 and the two of message 1 make
    // three single entries, message 1 gives one id list, and room 2 gives one map and one
    // checksum.
    const auto fill = [this] {
        m_cache->selectAttachmentByAttachmentId(3);
        m_cache->selectAttachmentsByTextMessageId(1);
        m_cache->selectAttachmentSummaryChecksumByRoomId(2, 10);
    };
    const QString empty
        = "AttachmentCache[m_attachmentHash=AttachmentHash[m_hash.size()=0, "
          "m_textMessageIdToAttachmentIdsMap.size()=0], m_attachmentIdToLastModifiedCache.size()=0, "
          "m_attachmentSummaryChecksumCache.size()=0]";
    EXPECT_EQ(m_cache->toString(), empty);
    fill();
    EXPECT_EQ(m_cache->toString(),
        "AttachmentCache[m_attachmentHash=AttachmentHash[m_hash.size()=3, "
        "m_textMessageIdToAttachmentIdsMap.size()=1], m_attachmentIdToLastModifiedCache.size()=1, "
        "m_attachmentSummaryChecksumCache.size()=1]");

    m_cache->deleteAttachmentsByRoomId(1); // room 2's entries go too
    EXPECT_EQ(m_cache->toString(), empty);
    // Only the memory lost room 2's entries; the attachment itself is still in the database.
    EXPECT_EQ(m_cache->selectAttachmentByAttachmentId(3), attachment(3, 4, 2));
    fill();
    // No message has the id 99, so nothing is deleted, yet the cache is emptied: a bulk delete
    // clears it without finding out which entries are concerned.
    m_cache->deleteAttachmentsByTextMessageId(99);
    EXPECT_EQ(m_cache->toString(), empty);
    fill();
    m_cache->deleteAttachmentsByUserId(99);
    EXPECT_EQ(m_cache->toString(), empty);
    fill();
    m_cache->clear();
    EXPECT_EQ(m_cache->toString(), empty);
}
