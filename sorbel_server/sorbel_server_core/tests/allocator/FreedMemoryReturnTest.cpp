#include "allocator/FreedMemoryReturn.h"

#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>

#include <sys/mman.h>

namespace {

// The allocator as the class sees it, played by the test: the free resident bytes each look
// finds come from a script, and every call is recorded with the thread it came on.
class ScriptedAllocator
{
public:
    FreedMemoryReturn::AllocatorCalls calls()
    {
        return FreedMemoryReturn::AllocatorCalls {
            [this](int bytes) {
                const QMutexLocker locker(&m_mutex);
                m_thresholds.append(bytes);
                m_thresholdThreads.append(QThread::currentThread());
            },
            [this] {
                const int inside = ++m_looksInside;
                m_mostLooksInside = qMax(m_mostLooksInside.load(), inside);
                if (m_isHeld)
                    m_release.acquire();
                qint64 free = 0;
                {
                    const QMutexLocker locker(&m_mutex);
                    m_lookThreads.append(QThread::currentThread());
                    free = m_script.empty() ? m_lastFree : m_script.front();
                    if (!m_script.empty())
                        m_script.pop_front();
                    m_lastFree = free;
                }
                --m_looksInside;
                return free;
            },
            [this] {
                const QMutexLocker locker(&m_mutex);
                m_trimsAtLook.append(m_lookThreads.size());
                m_trimThreads.append(QThread::currentThread());
            },
        };
    }

    void script(const QList<qint64> &freeBytes)
    {
        const QMutexLocker locker(&m_mutex);
        m_script.insert(m_script.end(), freeBytes.begin(), freeBytes.end());
    }
    // Looks wait in the allocator until released, one release each.
    void hold() { m_isHeld = true; }
    void release(int count = 1) { m_release.release(count); }

    QList<int> thresholds() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_thresholds;
    }
    // The looks (1, 2, ...) after which a trim came, in order.
    QList<qsizetype> trimsAtLook() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_trimsAtLook;
    }
    qsizetype lookCount() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_lookThreads.size();
    }
    // Looks and trims made on the thread.
    int callsOn(QThread *thread) const
    {
        const QMutexLocker locker(&m_mutex);
        return int(m_lookThreads.count(thread) + m_trimThreads.count(thread));
    }
    QList<QThread *> thresholdThreads() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_thresholdThreads;
    }
    int mostLooksInside() const { return m_mostLooksInside.load(); }

private:
    mutable QMutex m_mutex;
    std::deque<qint64> m_script;
    qint64 m_lastFree = 0;
    QList<int> m_thresholds;
    QList<QThread *> m_thresholdThreads;
    QList<QThread *> m_lookThreads;
    QList<QThread *> m_trimThreads;
    QList<qsizetype> m_trimsAtLook;
    std::atomic<bool> m_isHeld {false};
    QSemaphore m_release;
    std::atomic<int> m_looksInside {0};
    std::atomic<int> m_mostLooksInside {0};
};

constexpr qint64 MiB = 1024 * 1024;

// The test plays the clock: each look() is a tick of the timer, and the look is over before the
// next tick.
void lookAndWait(FreedMemoryReturn *freedMemoryReturn)
{
    ASSERT_TRUE(freedMemoryReturn->look()) << "a look did not start while none was under way";
    freedMemoryReturn->waitForLook();
}

} // namespace

// The threshold is fixed once, as the object is made; a trim follows only growth of the free
// resident bytes beyond the bound since they were lowest, and an idle server is not trimmed
// again. Every look and trim runs off the main thread.
TEST(FreedMemoryReturnTest, TrimsOnceAfterGrowthBeyondTheBoundAndNeverWhileIdle)
{
    ScriptedAllocator allocator;
    FreedMemoryReturn freedMemoryReturn(allocator.calls(), FreedMemoryReturn::Pacing::LookCalls);
    EXPECT_EQ(allocator.thresholds(), QList<int> {FreedMemoryReturn::LargeBlockBytes});
    EXPECT_EQ(allocator.thresholdThreads(), QList<QThread *> {QThread::currentThread()});

    const qint64 bound = FreedMemoryReturn::KeptFreeBound;
    // Looks 1-3: idle at 40 MiB, then down to 10 MiB (the lowest).
    // Look 4: grown by exactly the bound: kept. Look 5: one byte beyond it: trimmed.
    // Looks 6-8: idle after the trim, no lower than before it: no trim.
    // Look 9: lower again; look 10: beyond the bound from there: the second trim.
    allocator.script({40 * MiB, 40 * MiB, 10 * MiB, 10 * MiB + bound, 10 * MiB + bound + 1,
        10 * MiB + bound + 1, 10 * MiB + bound + 1, 10 * MiB + bound + 1, 4 * MiB, 4 * MiB + bound + MiB});
    for (int look = 1; look <= 10; ++look) {
        SCOPED_TRACE(look);
        ASSERT_NO_FATAL_FAILURE(lookAndWait(&freedMemoryReturn));
    }
    EXPECT_EQ(allocator.lookCount(), 10);
    EXPECT_EQ(allocator.trimsAtLook(), (QList<qsizetype> {5, 10}));
    EXPECT_EQ(freedMemoryReturn.trimCount(), 2);
    EXPECT_EQ(allocator.callsOn(QThread::currentThread()), 0)
        << "the allocator was looked at on the main thread";
    // The threshold was not set again by the looks.
    EXPECT_EQ(allocator.thresholds().size(), 1);
}

// One look at a time: a tick while a look is under way starts nothing, and the looks never
// overlap in the allocator.
TEST(FreedMemoryReturnTest, OneLookAtATime)
{
    ScriptedAllocator allocator;
    allocator.hold();
    allocator.script({10 * MiB, 10 * MiB + FreedMemoryReturn::KeptFreeBound + 1});
    FreedMemoryReturn freedMemoryReturn(allocator.calls(), FreedMemoryReturn::Pacing::LookCalls);
    ASSERT_TRUE(freedMemoryReturn.look());
    // Each look that started waits for a release of its own: all are released, however many.
    int started = 1;
    for (int tick = 0; tick < 3; ++tick) {
        if (freedMemoryReturn.look()) {
            ++started;
            ADD_FAILURE() << "a look started while one was under way";
        }
    }
    allocator.release(started);
    freedMemoryReturn.waitForLook();
    EXPECT_EQ(allocator.lookCount(), 1);

    ASSERT_TRUE(freedMemoryReturn.look()) << "no look started once the last had ended";
    allocator.release();
    freedMemoryReturn.waitForLook();
    EXPECT_EQ(allocator.lookCount(), 2);
    EXPECT_EQ(allocator.mostLooksInside(), 1);
    EXPECT_EQ(freedMemoryReturn.trimCount(), 1);
}

// Without the allocator's calls (another C library), nothing is set and nothing looked at.
TEST(FreedMemoryReturnTest, DoesNothingWithoutTheAllocatorsCalls)
{
    ScriptedAllocator allocator;
    FreedMemoryReturn::AllocatorCalls partial = allocator.calls();
    partial.trim = nullptr;
    FreedMemoryReturn freedMemoryReturn(partial, FreedMemoryReturn::Pacing::LookCalls);
    EXPECT_FALSE(freedMemoryReturn.look());
    freedMemoryReturn.waitForLook();
    EXPECT_TRUE(allocator.thresholds().isEmpty());
    EXPECT_EQ(allocator.lookCount(), 0);
}

// The system's figure is what is resident beside the heaps' blocks in use: pages written count
// until they are given back, however often they were given back before. Here pages of a mapping
// of the test's own, which no heap counts as in use.
TEST(FreedMemoryReturnTest, TheSystemFigureCountsWrittenPagesUntilTheyAreGivenBack)
{
    const FreedMemoryReturn::AllocatorCalls calls = FreedMemoryReturn::systemAllocatorCalls();
    ASSERT_TRUE(calls.keptFreeBytes) << "no allocator calls with the C library";
    constexpr size_t Size = 64 * MiB;
    void *pages = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const qint64 before = calls.keptFreeBytes();
        std::memset(pages, round, Size);
        const qint64 written = calls.keptFreeBytes();
        // As a trim gives free pages back.
        ASSERT_EQ(::madvise(pages, Size, MADV_DONTNEED), 0);
        const qint64 givenBack = calls.keptFreeBytes();
        EXPECT_GE(written - before, qint64(Size) * 3 / 4)
            << "written pages did not count: " << before << " then " << written << " bytes";
        EXPECT_LE(givenBack, written - qint64(Size) / 2)
            << "given-back pages still counted: " << written << " then " << givenBack << " bytes";
    }
    ::munmap(pages, Size);
}
