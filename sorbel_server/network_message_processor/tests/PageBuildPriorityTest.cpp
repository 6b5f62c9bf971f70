/*
 * Sends a small and then a large page build through PageBuildSlots and checks the nice value each
 * runs at. The probe fills a shared record on the build's thread, then releases a semaphore that
 * the test waits on before reading. Each build must be nicer than the one before, starting from
 * the main thread.
 */
#include "concurrency/ThreadPriority.h"
#include "tasks/PageBuildSlots.h"
#include "test_support/ThreadNice.h"

#include <QRunnable>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The plain fields have no lock: the build writes them before it releases ran, and the test reads
// them after acquiring it.
struct PageBuildSeen
{
    QSemaphore ran;
    long threadId = 0;
    int nice = 0;
    bool isRead = false;
};

class PageBuildProbe : public QRunnable
{
public:
    explicit PageBuildProbe(std::shared_ptr<PageBuildSeen> seen)
        : m_seen(std::move(seen))
    { }

    void run() override
    {
        m_seen->threadId = test_support::currentThreadId();
        m_seen->isRead = test_support::readThreadNice(m_seen->threadId, &m_seen->nice);
        m_seen->ran.release();
    }

private:
    // Shared with the test, so a build that starts after the 30 second wait has failed still
    // writes into a live record.
    std::shared_ptr<PageBuildSeen> m_seen;
};

} // namespace

// Page builds are one peer's bulk: when cores are short they give way to the main thread, which
// every client needs, and a large page's build gives way to an honest small page's as well.
TEST(PageBuildPriorityTest, BuildsRunBelowTheMainThreadAndLargePagesBelowSmallOnes)
{
    using network_message_processor_impl::PageBuildSlots;
    using network_message_processor_impl::PageSize;
    int mainNice = 0;
    ASSERT_TRUE(test_support::readThreadNice(test_support::currentThreadId(), &mainNice));
    PageBuildSlots buildSlots;
    struct Case
    {
        PageSize size;
        ThreadPriority::Level level;
    };
    const Case cases[] = {
        {PageSize::Small, ThreadPriority::Level::PeerWork}, {PageSize::Large, ThreadPriority::Level::Bulk}};
    int previousNice = mainNice;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size == PageSize::Small ? "small page" : "large page");
        auto seen = std::make_shared<PageBuildSeen>();
        buildSlots.startBuild(new PageBuildProbe(seen), c.size);
        ASSERT_TRUE(seen->ran.tryAcquire(1, 30000)) << "the build never ran";
        ASSERT_TRUE(seen->isRead) << "no nice value in /proc for thread " << seen->threadId;
        EXPECT_NE(seen->threadId, test_support::currentThreadId());
        // A higher nice value means lower priority and Linux stops at 19: a main thread at 15 with
        // 10 steps gives 19, not 25.
        EXPECT_EQ(seen->nice, qMin(19, mainNice + ThreadPriority::niceStepsOf(c.level)));
        EXPECT_GT(seen->nice, previousNice);
        previousNice = seen->nice;
    }
    int mainNiceAfter = 0;
    ASSERT_TRUE(test_support::readThreadNice(test_support::currentThreadId(), &mainNiceAfter));
    EXPECT_EQ(mainNiceAfter, mainNice) << "the main thread moved";
}
