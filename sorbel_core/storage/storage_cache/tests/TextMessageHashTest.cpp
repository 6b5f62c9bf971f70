#include "RoomDao.h"
#include "SQLiteDatabase.h"
#include "StorageImpl.h"
#include "TextMessageDao.h"
#include "UserDao.h"

#include "impl/TextMessageHash.h"

#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>

using storage_cache_impl::TextMessageHash;

namespace {

int countSelectByTextMessageId(unsigned, void *context, void *statement, void *)
{
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
    if (qstrcmp(sql, "SELECT * FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID = ?") == 0)
        ++*static_cast<int *>(context);
    return 0;
}

TextMessage hashedMessage(qint64 textMessageId, const QString &text = QStringLiteral("hello"))
{
    return TextMessage(textMessageId, 1, 1, 0, TextMessageType::Regular, TextMarkupType::TextPlain, text,
        TextMessageProperties(), 1000, 1000);
}

// Messages 1 to 3 in the text-hashedMessage table of a real storage whose single-hashedMessage reads are
// counted.
class TextMessageHashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_storage = std::make_unique<StorageImpl>(m_folder.filePath(QStringLiteral("storage.sqlite")));
        m_storage->database()->exec(QStringLiteral("PRAGMA synchronous = OFF")); // no durability needed
        m_storage->userDao()->insertOrReplaceUser(User(
            1, QStringLiteral("ann"), QString(), UserStatus::Active, false, UserProperties(), 1000, 1000));
        m_storage->roomDao()->insertOrReplaceRoom(
            Room(1, RoomType::Public, QStringLiteral("room"), RoomProperties(), 1000, 1000));
        for (qint64 id = 1; id <= 3; ++id)
            dao()->insertTextMessage(hashedMessage(id));
        sqlite3_trace_v2(
            m_storage->database()->handle(), SQLITE_TRACE_STMT, &countSelectByTextMessageId, &m_reads);
    }

    TextMessageDao *dao() { return m_storage->textMessageDao(); }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<StorageImpl> m_storage;
    int m_reads = 0;
};

} // namespace

TEST_F(TextMessageHashTest, ReadsThroughOnceAndForgetsMisses)
{
    TextMessageHash hash(dao());
    EXPECT_EQ(hash.textMessage(2), hashedMessage(2));
    EXPECT_EQ(hash.textMessage(2), hashedMessage(2));
    EXPECT_EQ(m_reads, 1);
    EXPECT_EQ(hash.size(), 1);

    // A missing id is not remembered: the database is asked each time.
    EXPECT_TRUE(hash.textMessage(99).isNull());
    EXPECT_TRUE(hash.textMessage(99).isNull());
    EXPECT_EQ(m_reads, 3);
    EXPECT_EQ(hash.size(), 1);
}

TEST_F(TextMessageHashTest, ListsLeaveMissingIdsOut)
{
    TextMessageHash hash(dao());
    hash.textMessage(1);
    const TextMessageSet messages = hash.textMessages({3, 1, 99});
    EXPECT_EQ(messages, TextMessageSet({hashedMessage(1), hashedMessage(3)}));
    EXPECT_EQ(m_reads, 3); // 1 earlier, then 3 and 99
    EXPECT_EQ(hash.size(), 2);
}

TEST_F(TextMessageHashTest, RemovalsMakeTheNextReadSeeTheDatabase)
{
    TextMessageHash hash(dao());
    hash.textMessages({1, 2, 3});
    const TextMessage edited = hashedMessage(2, QStringLiteral("edited"));
    dao()->updateTextMessage(edited);
    EXPECT_EQ(hash.textMessage(2).text(), QStringLiteral("hello"));
    hash.remove(edited, hashedMessage(2));
    EXPECT_EQ(hash.textMessage(2), edited);

    hash.remove(hashedMessage(1));
    EXPECT_FALSE(hash.contains(1));
    EXPECT_TRUE(hash.contains(3));
    hash.clear();
    EXPECT_EQ(hash.size(), 0);
    EXPECT_EQ(hash.textMessages({1, 2, 3}).size(), 3);
    EXPECT_EQ(m_reads, 7);
}

TEST_F(TextMessageHashTest, KeepsTheNewest10240Messages)
{
    TextMessageHash hash(dao());
    for (qint64 id = 4; id <= 10241; ++id)
        dao()->insertTextMessage(hashedMessage(id));
    m_reads = 0;
    hash.textMessage(1);
    FlatSet<qint64> ids;
    for (qint64 id = 2; id <= 10241; ++id)
        ids.insert(id);
    EXPECT_EQ(hash.textMessages(ids).size(), 10240);
    EXPECT_EQ(hash.size(), 10240);
    EXPECT_FALSE(hash.contains(1));
    EXPECT_TRUE(hash.contains(2));
    EXPECT_EQ(m_reads, 10241);
}
