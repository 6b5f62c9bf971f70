/*
 * Tests the upload and the download task cache with one set of test bodies. UploadTasks and
 * DownloadTasks map the differently named methods of the two caches to the same few static
 * functions, and the typed tests reach the cache only through these and the methods both caches
 * share. The table behind each cache counts its calls in m_calls and throws while m_failing is
 * set, which shows when the cache goes to the table and what a failed call leaves behind.
 */
#include "CountingTableDaos.h"

#include "impl/AttachmentDownloadTaskCache.h"
#include "impl/AttachmentUploadTaskCache.h"

#include <gtest/gtest.h>

using namespace storage_cache_impl;

namespace {

// The upload and the download task caches share their code; each test runs over both.
struct UploadTasks
{
    using Cache = AttachmentUploadTaskCache;
    using Table = counting_daos::UploadTaskTable;
    using Task = AttachmentUploadTask;
    static inline const QString className = QStringLiteral("AttachmentUploadTaskCache");

    // The state is fixed, so tasks built from the same id and path compare equal and can serve as
    // expected values.
    static Task task(qint64 attachmentId, const QString &path)
    {
        return Task(attachmentId, path, AttachmentUploadTaskState::Active);
    }
    static void insert(Cache *cache, const Task &task) { cache->insertOrReplaceAttachmentUploadTask(task); }
    static void remove(Cache *cache, qint64 id) { cache->deleteAttachmentUploadTaskByAttachmentId(id); }
    static Task select(Cache *cache, qint64 id)
    {
        return cache->selectAttachmentUploadTaskByAttachmentId(id);
    }
    static QList<Task> selectAll(Cache *cache) { return cache->selectAllAttachmentUploadTasks(); }
};

struct DownloadTasks
{
    using Cache = AttachmentDownloadTaskCache;
    using Table = counting_daos::DownloadTaskTable;
    using Task = AttachmentDownloadTask;
    static inline const QString className = QStringLiteral("AttachmentDownloadTaskCache");

    static Task task(qint64 attachmentId, const QString &path)
    {
        return Task(attachmentId, path, AttachmentDownloadTaskState::Completed);
    }
    static void insert(Cache *cache, const Task &task) { cache->insertOrReplaceAttachmentDownloadTask(task); }
    static void remove(Cache *cache, qint64 id) { cache->deleteAttachmentDownloadTaskByAttachmentId(id); }
    static Task select(Cache *cache, qint64 id)
    {
        return cache->selectAttachmentDownloadTaskByAttachmentId(id);
    }
    static QList<Task> selectAll(Cache *cache) { return cache->selectAllAttachmentDownloadTasks(); }
};

template<typename Kind> class AttachmentTaskCacheTest : public ::testing::Test
{
protected:
    using Task = typename Kind::Task;

    void SetUp() override
    {
        // Placed directly into the table's rows, so the call count still stands at 0 when a test
        // begins.
        m_table.m_rows.insert(9, Kind::task(9, QStringLiteral("/tmp/nine")));
        m_table.m_rows.insert(4, Kind::task(4, QStringLiteral("/tmp/four")));
    }

    // Declared before the cache, which takes its address: members are built in this order and
    // destroyed in reverse, so the table outlives the cache.
    typename Kind::Table m_table;
    typename Kind::Cache m_cache {&m_table};
};

using Kinds = ::testing::Types<UploadTasks, DownloadTasks>;
TYPED_TEST_SUITE(AttachmentTaskCacheTest, Kinds);

} // namespace

TYPED_TEST(AttachmentTaskCacheTest, LoadsOnceAndAnswersFromMemory)
{
    using Kind = TypeParam;
    auto *cache = &this->m_cache;
    // Building the cache reads nothing; the two rows show up in the text only after the first
    // read.
    EXPECT_EQ(cache->toString(), Kind::className + QStringLiteral("[0]"));
    EXPECT_EQ(Kind::select(cache, 4), Kind::task(4, QStringLiteral("/tmp/four")));
    EXPECT_TRUE(Kind::select(cache, 5).isNull());
    EXPECT_EQ(Kind::selectAll(cache).size(), 2);
    // The hit, the miss and the full list share one load. With every row in memory, the absence of
    // id 5 is known without asking the table.
    EXPECT_EQ(this->m_table.m_calls, 1);
    EXPECT_EQ(cache->toString(), Kind::className + QStringLiteral("[2]"));
}

TYPED_TEST(AttachmentTaskCacheTest, WritesGoToTheDatabaseFirst)
{
    using Kind = TypeParam;
    auto *cache = &this->m_cache;
    Kind::insert(cache, Kind::task(7, QStringLiteral("/tmp/first")));
    // The same id again replaces the first task, so only the second path may appear in the lists
    // below.
    Kind::insert(cache, Kind::task(7, QStringLiteral("/tmp/second")));
    Kind::insert(cache, Kind::task(1, QStringLiteral("/tmp/one")));
    Kind::remove(cache, 9);
    EXPECT_EQ(this->m_table.m_calls, 5); // four writes and one load

    // The rows began as 4 and 9; adding 7 and 1 and removing 9 leaves 1, 4 and 7.
    const QList<typename Kind::Task> expected = {Kind::task(1, QStringLiteral("/tmp/one")),
        Kind::task(4, QStringLiteral("/tmp/four")), Kind::task(7, QStringLiteral("/tmp/second"))};
    EXPECT_EQ(Kind::selectAll(cache), expected); // ascending by attachment id
    EXPECT_EQ(Kind::selectAll(cache), this->m_table.m_rows.values());
    // Neither list read went to the table, and looking at m_rows directly is not counted.
    EXPECT_EQ(this->m_table.m_calls, 5);
}

TYPED_TEST(AttachmentTaskCacheTest, ClearAndFailures)
{
    using Kind = TypeParam;
    auto *cache = &this->m_cache;
    Kind::selectAll(cache);
    // Drops the memory only. The table keeps its two rows, which the reload further down finds
    // again.
    cache->clear();
    EXPECT_FALSE(cache->isLoaded());

    this->m_table.m_failing = true;
    EXPECT_THROW(Kind::select(cache, 4), DataLayerException);
    // A failed load must not count as loaded, or the cache would answer as if the table were
    // empty; the next read tries again.
    EXPECT_FALSE(cache->isLoaded());

    this->m_table.m_failing = false;
    EXPECT_EQ(Kind::selectAll(cache).size(), 2);
    this->m_table.m_failing = true;
    EXPECT_THROW(Kind::insert(cache, Kind::task(5, QStringLiteral("/tmp/five"))), DataLayerException);
    EXPECT_THROW(Kind::remove(cache, 4), DataLayerException);
    // The table is still failing, so these two answers can only come from memory. The failed
    // insert left no task 5 there, and the failed delete did not take task 4 away.
    EXPECT_TRUE(Kind::select(cache, 5).isNull());
    EXPECT_FALSE(Kind::select(cache, 4).isNull());
    EXPECT_EQ(this->m_table.m_calls, 5); // two loads, a failed load and two failed writes
}
