#include "CountingTextMessageDao.h"
#include "RoomDao.h"
#include "SQLiteDatabase.h"
#include "StorageImpl.h"
#include "TextMessageDao.h"
#include "UserDao.h"

#include "impl/TextMessageHash.h"

#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sqlite3.h>
#include <unistd.h>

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

namespace {

// Resident memory of this process, in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() < 2 ? -1 : fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Answers every id with a fresh message of the given length, as a member may post them.
class LargeTextMessageDao : public CountingTextMessageDao
{
public:
    explicit LargeTextMessageDao(qsizetype textLength)
        : CountingTextMessageDao(nullptr)
        , m_textLength(textLength)
    { }

    TextMessage selectTextMessageByTextMessageId(qint64 textMessageId) override
    {
        return hashedMessage(textMessageId, QString(m_textLength, QChar(char16_t(u'a' + textMessageId % 26))));
    }

private:
    qsizetype m_textLength;
};

} // namespace

// The messages a member makes large fill the cache up to its byte budget, not its count.
TEST(TextMessageHashBudgetTest, LargeMessagesStayWithinTheByteBudget)
{
    constexpr qsizetype textLength = 7 * 1024 * 1024;
    constexpr qint64 messageCount = 170;
    LargeTextMessageDao dao(textLength);
    const qint64 residentBefore = residentBytes();
    ASSERT_GT(residentBefore, 0);
    {
        TextMessageHash hash(&dao);
        EXPECT_EQ(hash.byteBudget(), TextMessageHash::DefaultByteBudget);
        for (qint64 id = 1; id <= messageCount; ++id) {
            ASSERT_EQ(hash.textMessage(id).text().size(), textLength);
            ASSERT_LE(hash.bytes(), hash.byteBudget()) << id;
        }
        const qint64 messageBytes = TextMessageHash::approximateBytes(dao.selectTextMessageByTextMessageId(1));
        EXPECT_GE(messageBytes, qint64(textLength) * 2);
        EXPECT_EQ(hash.size(), TextMessageHash::DefaultByteBudget / messageBytes);
        EXPECT_TRUE(hash.contains(messageCount));
        // Memory follows: the budget and a margin for the allocator's free lists (and for the
        // quarantine of freed blocks in sanitizer builds), far below the 2.4 GiB of the messages.
        const qint64 grown = residentBytes() - residentBefore;
        EXPECT_LT(grown, TextMessageHash::DefaultByteBudget + qint64(512) * 1024 * 1024) << grown;
    }
}
