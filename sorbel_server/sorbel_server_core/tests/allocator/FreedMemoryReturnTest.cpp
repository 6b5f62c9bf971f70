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
#include <time.h>

namespace {

// The allocator as the class sees it, played by the test: the free resident bytes each walk of
// the heaps finds come from a script, the resident memory rises beyond the bound at each reading
// (so every look walks the heaps), and every call is recorded with the thread it came on.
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
                const QMutexLocker locker(&m_mutex);
                m_residentThreads.append(QThread::currentThread());
                return m_residentThreads.size() * (FreedMemoryReturn::KeptFreeBound + 1);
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
    // Readings, walks and trims made on the thread.
    int callsOn(QThread *thread) const
    {
        const QMutexLocker locker(&m_mutex);
        return int(
            m_residentThreads.count(thread) + m_lookThreads.count(thread) + m_trimThreads.count(thread));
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
    QList<QThread *> m_residentThreads;
    QList<QThread *> m_lookThreads;
    QList<QThread *> m_trimThreads;
    QList<qsizetype> m_trimsAtLook;
    std::atomic<bool> m_isHeld {false};
    QSemaphore m_release;
    std::atomic<int> m_looksInside {0};
    std::atomic<int> m_mostLooksInside {0};
};

// The allocator as a model of a heap and its mappings: what is resident is a fixed part (stacks,
// the framework's own mappings), the blocks in use, the free pages the heap keeps and the large
// blocks' own mappings; a trim gives the kept pages back, and blocks taken after it use kept
// pages first. The test changes it between looks only.
class ModelHeap
{
public:
    static constexpr qint64 FixedBytes = 30 * 1024 * 1024;

    FreedMemoryReturn::AllocatorCalls calls()
    {
        return FreedMemoryReturn::AllocatorCalls {
            [](int) {},
            [this] {
                const QMutexLocker locker(&m_mutex);
                return FixedBytes + m_inUse + m_keptFree + m_mapped;
            },
            [this] {
                spin(m_walkNanos);
                const QMutexLocker locker(&m_mutex);
                ++m_walks;
                return FixedBytes + m_keptFree;
            },
            [this] {
                const QMutexLocker locker(&m_mutex);
                ++m_trims;
                m_keptFree = 0;
            },
        };
    }

    // Takes (positive) or frees (negative) heap blocks and large blocks' mappings.
    void change(qint64 heapBytes, qint64 mappedBytes)
    {
        const QMutexLocker locker(&m_mutex);
        if (heapBytes > 0)
            m_keptFree -= qMin(m_keptFree, heapBytes);
        else
            m_keptFree -= heapBytes;
        m_inUse += heapBytes;
        m_mapped += mappedBytes;
    }
    // Each walk takes this much processor time of its thread.
    void setWalkNanos(qint64 nanos) { m_walkNanos = nanos; }

    int walks() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_walks;
    }
    int trims() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_trims;
    }

private:
    static void spin(qint64 nanos)
    {
        const auto now = [] {
            timespec time {};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
            return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
        };
        const qint64 start = now();
        while (now() - start < nanos) { }
    }

    mutable QMutex m_mutex;
    qint64 m_inUse = 0;
    qint64 m_keptFree = 0;
    qint64 m_mapped = 0;
    int m_walks = 0;
    int m_trims = 0;
    std::atomic<qint64> m_walkNanos {0};
};

constexpr qint64 MiB = 1024 * 1024;

// The test plays the clock: each look() is a tick of the timer, and the look is over before the
// next tick.
void lookAndWait(FreedMemoryReturn *freedMemoryReturn)
{
    ASSERT_TRUE(freedMemoryReturn->look()) << "a look did not start while none was under way";
    freedMemoryReturn->waitForLook();
}

// Changes of the model heap, each followed by a number of looks.
struct HeapStep
{
    qint64 heapBytes = 0;
    qint64 mappedBytes = 0;
    int looks = 1;
};

// Plays the steps; the looks (1, 2, ...) that walked the heaps and those that trimmed them.
void play(ModelHeap *heap, FreedMemoryReturn *freedMemoryReturn, const QList<HeapStep> &steps,
    QList<int> *walkLooks, QList<int> *trimLooks)
{
    int look = 0;
    for (const HeapStep &step : steps) {
        heap->change(step.heapBytes, step.mappedBytes);
        for (int i = 0; i < step.looks; ++i) {
            const int walks = heap->walks();
            const int trims = heap->trims();
            ++look;
            SCOPED_TRACE(look);
            ASSERT_NO_FATAL_FAILURE(lookAndWait(freedMemoryReturn));
            if (heap->walks() > walks)
                walkLooks->append(look);
            if (heap->trims() > trims)
                trimLooks->append(look);
        }
    }
}

} // namespace

// The threshold is fixed once, as the object is made; a trim follows only growth of the free
// resident bytes beyond the bound since they were lowest (here every look walks the heaps), and
// an idle server is not trimmed again. Every reading, walk and trim runs off the main thread.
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

// The heaps are walked only when the resident memory says it may pay: at the first look, after a
// rise beyond the bound, and in the series of follow-ups after it (1, 2, 4, 8 and 16 looks after
// the walk before), which a trim ends. A steady heap, however large, is not walked again.
TEST(FreedMemoryReturnTest, WalksTheHeapsOnlyAfterTheResidentMemoryRose)
{
    const qint64 bound = FreedMemoryReturn::KeptFreeBound;
    struct Case
    {
        const char *name;
        QList<HeapStep> steps;
        QList<int> walkLooks;
        QList<int> trimLooks;
    };
    const QList<Case> cases = {
        {"a steady large heap", {{.heapBytes = 4096 * MiB, .looks = 200}}, {1}, {}},
        {"a steady heap that takes its kept pages again and frees them",
            {{.heapBytes = 264 * MiB, .looks = 0}, {.heapBytes = -2 * bound}, {.heapBytes = 2 * bound},
                {.heapBytes = -2 * bound}, {.heapBytes = 2 * bound}, {.heapBytes = -2 * bound, .looks = 100}},
            {1}, {}},
        {"a rise of the bound exactly", {{.heapBytes = 200 * MiB}, {.heapBytes = bound, .looks = 50}}, {1},
            {}},
        {"a rise beyond the bound, nothing freed: the series runs out",
            {{.heapBytes = 200 * MiB}, {.heapBytes = bound + 1, .looks = 100}}, {1, 2, 3, 5, 9, 17, 33}, {}},
        {"a flood freed after the rise: a follow-up trims it and ends the series",
            {{.heapBytes = 200 * MiB}, {.heapBytes = 300 * MiB, .looks = 2},
                {.heapBytes = -300 * MiB, .looks = 50}},
            {1, 2, 3, 5}, {5}},
        {"pages given back, used and freed again count again",
            {{.heapBytes = 200 * MiB}, {.heapBytes = 300 * MiB, .looks = 2},
                {.heapBytes = -300 * MiB, .looks = 2}, {.heapBytes = 300 * MiB},
                {.heapBytes = -300 * MiB, .looks = 50}},
            {1, 2, 3, 5, 6, 7}, {5, 7}},
        {"pages given back, used and freed again between two looks",
            {{.heapBytes = 200 * MiB}, {.heapBytes = 300 * MiB, .looks = 2},
                {.heapBytes = -300 * MiB, .looks = 2}, {.heapBytes = 300 * MiB, .looks = 0},
                {.heapBytes = -300 * MiB, .looks = 50}},
            {1, 2, 3, 5, 6}, {5, 6}},
        {"a rise from below where the last walk saw it",
            {{.heapBytes = 200 * MiB, .mappedBytes = 100 * MiB}, {.mappedBytes = -100 * MiB},
                {.heapBytes = bound + 1}},
            {1, 3}, {}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ModelHeap heap;
        FreedMemoryReturn freedMemoryReturn(heap.calls(), FreedMemoryReturn::Pacing::LookCalls);
        QList<int> walkLooks;
        QList<int> trimLooks;
        ASSERT_NO_FATAL_FAILURE(play(&heap, &freedMemoryReturn, testCase.steps, &walkLooks, &trimLooks));
        EXPECT_EQ(walkLooks, testCase.walkLooks);
        EXPECT_EQ(trimLooks, testCase.trimLooks);
        EXPECT_EQ(freedMemoryReturn.walkCount(), walkLooks.size());
        EXPECT_EQ(freedMemoryReturn.trimCount(), trimLooks.size());
    }
}

// A walk that takes long keeps the next away for a hundred times its own processor time: 60 ms
// keep it from the next look (5 s later), not from the one after.
TEST(FreedMemoryReturnTest, SpacesWalksByTheirOwnTime)
{
    ModelHeap heap;
    heap.setWalkNanos(60'000'000);
    FreedMemoryReturn freedMemoryReturn(heap.calls(), FreedMemoryReturn::Pacing::LookCalls);
    QList<int> walkLooks;
    QList<int> trimLooks;
    ASSERT_NO_FATAL_FAILURE(play(&heap, &freedMemoryReturn,
        {{.heapBytes = 200 * MiB}, {.heapBytes = FreedMemoryReturn::KeptFreeBound + 1, .looks = 2}},
        &walkLooks, &trimLooks));
    EXPECT_EQ(walkLooks, (QList<int> {1, 3})) << "the rise at look 2 was walked at once, or never";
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

// The system's figures: the resident memory counts written pages until they are given back, and
// so does the free figure, which is what is resident beside the heaps' blocks in use: pages written count
// until they are given back, however often they were given back before. Here pages of a mapping
// of the test's own, which no heap counts as in use.
TEST(FreedMemoryReturnTest, TheSystemFiguresCountWrittenPagesUntilTheyAreGivenBack)
{
    const FreedMemoryReturn::AllocatorCalls calls = FreedMemoryReturn::systemAllocatorCalls();
    ASSERT_TRUE(calls.residentBytes && calls.keptFreeBytes) << "no allocator calls with the C library";
    constexpr size_t Size = 64 * MiB;
    void *pages = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const qint64 residentBefore = calls.residentBytes();
        const qint64 before = calls.keptFreeBytes();
        std::memset(pages, round, Size);
        const qint64 residentWritten = calls.residentBytes();
        const qint64 written = calls.keptFreeBytes();
        // As a trim gives free pages back.
        ASSERT_EQ(::madvise(pages, Size, MADV_DONTNEED), 0);
        const qint64 givenBack = calls.keptFreeBytes();
        const qint64 residentGivenBack = calls.residentBytes();
        EXPECT_GE(residentWritten - residentBefore, qint64(Size) * 3 / 4)
            << "written pages were not resident: " << residentBefore << " then " << residentWritten;
        EXPECT_LE(residentGivenBack, residentWritten - qint64(Size) / 2)
            << "given-back pages still resident: " << residentWritten << " then " << residentGivenBack;
        EXPECT_GE(written - before, qint64(Size) * 3 / 4)
            << "written pages did not count: " << before << " then " << written << " bytes";
        EXPECT_LE(givenBack, written - qint64(Size) / 2)
            << "given-back pages still counted: " << written << " then " << givenBack << " bytes";
    }
    ::munmap(pages, Size);
}
