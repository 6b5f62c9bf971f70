#include "SorbelServerHealthProbe.h"
#include "EngineImpl.h"
#include "SQLiteDatabase.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace {

class SorbelServerHealthProbeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        auto *storage = new StorageImpl(m_folder.filePath(QStringLiteral("database.db")));
        storage->database()->exec("PRAGMA synchronous = OFF");
        m_engine = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(storage, nullptr), nullptr);
        m_attachments = m_folder.filePath(QStringLiteral("attachments"));
        m_folder.writeFile(QStringLiteral("attachments/1/file.bin"), QByteArray(3000, 'a'));
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
    QString m_attachments;
};

} // namespace

TEST_F(SorbelServerHealthProbeTest, SampleIsReusedWithinOneSecond)
{
    // Within its reuse time a probe answers with the sample it took.
    SorbelServerHealthProbe reusing(m_engine.get(), m_attachments, nullptr, 60000);
    const SorbelServerHealth kept = reusing.healthSample();
    EXPECT_FALSE(kept.isNull());
    test_support::runEventLoopFor(300);
    EXPECT_EQ(reusing.healthSample(), kept);

    // Past the default second it takes a new one.
    SorbelServerHealthProbe probe(m_engine.get(), m_attachments, nullptr);
    const SorbelServerHealth first = probe.healthSample();
    EXPECT_FALSE(first.isNull());
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return QDateTime::currentMSecsSinceEpoch() > first.samplingTimestampInMillis() + 1000; }));
    const SorbelServerHealth second = probe.healthSample();
    EXPECT_GT(second.samplingTimestampInMillis(), first.samplingTimestampInMillis() + 1000);
    EXPECT_EQ(second.serverUptimeInMillis() - first.serverUptimeInMillis(),
        second.samplingTimestampInMillis() - first.samplingTimestampInMillis());
}

TEST_F(SorbelServerHealthProbeTest, SampleTakesTheMonitorsLatestValues)
{
    SorbelServerHealthProbe probe(m_engine.get(), m_attachments, nullptr, 0);
    // The monitors sample once a second on their own threads.
    SorbelServerHealth sample;
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] {
            QThread::msleep(1);
            sample = probe.healthSample();
            return sample.totalDiskSpaceInBytes() > 0 && sample.diskSpaceUsedByAttachmentsInBytes() > 0;
        },
        8000));
    EXPECT_GT(sample.freeDiskSpaceInBytes(), 0);
    EXPECT_LE(sample.freeDiskSpaceInBytes(), sample.totalDiskSpaceInBytes());
    EXPECT_GT(sample.diskSpaceUsedByDatabaseInBytes(), 0);
    EXPECT_EQ(sample.diskSpaceUsedByAttachmentsInBytes(), 3000);
    EXPECT_GT(sample.totalRamInBytes(), 0);
    EXPECT_GT(sample.freeRamInBytes(), 0);
    EXPECT_LT(sample.freeRamInBytes(), sample.totalRamInBytes());
    EXPECT_GT(sample.ramUsedByCurrentProcessInBytes(), 0);
    EXPECT_GE(sample.totalCpuUsageInPercents(), 0.0);
    EXPECT_LE(sample.totalCpuUsageInPercents(), 100.0);
    EXPECT_GE(sample.serverUptimeInMillis(), 0);
    EXPECT_EQ(sample.tcpDataInputInBytesPerSecond(), 0);
    EXPECT_EQ(sample.tcpDataOutputInBytesPerSecond(), 0);
    EXPECT_EQ(sample.udpDataInputInBytesPerSecond(), 0);
    EXPECT_EQ(sample.udpDataOutputInBytesPerSecond(), 0);
}
