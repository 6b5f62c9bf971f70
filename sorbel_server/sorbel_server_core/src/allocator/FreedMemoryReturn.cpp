#include "allocator/FreedMemoryReturn.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <iterator>
#include <utility>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

// The process's resident memory that is not backed by files (its heaps, mappings of its own and
// stacks), from /proc/self/statm: resident less shared pages; -1 when it cannot be read.
qint64 residentAnonymousBytes()
{
    const int descriptor = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    char text[256];
    const ssize_t size = ::read(descriptor, text, sizeof(text) - 1);
    ::close(descriptor);
    if (size <= 0)
        return -1;
    text[size] = '\0';
    long long total = 0;
    long long resident = 0;
    long long shared = 0;
    if (std::sscanf(text, "%lld %lld %lld", &total, &resident, &shared) != 3)
        return -1;
    return qint64(resident - shared) * qint64(::sysconf(_SC_PAGESIZE));
}

} // namespace

FreedMemoryReturn::AllocatorCalls FreedMemoryReturn::systemAllocatorCalls()
{
#if defined(__GLIBC__)
    return AllocatorCalls {
        [](int bytes) { mallopt(M_MMAP_THRESHOLD, bytes); },
        [] { return residentAnonymousBytes(); },
        [] {
            // What is resident beside the blocks in use: the heaps' free pages that were written
            // and not yet given back (and the process's fixed part: stacks, the framework's own
            // mappings). The heaps' own count of free bytes would not do: it still counts the
            // pages a trim gave back, and when those are used and freed again, resident once
            // more, it does not grow.
            const qint64 resident = residentAnonymousBytes();
            if (resident < 0)
                return qint64(mallinfo2().fordblks);
            const struct mallinfo2 heap = mallinfo2();
            return qMax<qint64>(0, resident - qint64(heap.uordblks + heap.hblkhd));
        },
        [] { malloc_trim(0); },
    };
#else
    return AllocatorCalls();
#endif
}

FreedMemoryReturn::FreedMemoryReturn(QObject *parent)
    : FreedMemoryReturn(systemAllocatorCalls(), Pacing::Timer, parent)
{ }

FreedMemoryReturn::FreedMemoryReturn(AllocatorCalls calls, Pacing pacing, QObject *parent)
    : QObject(parent)
    , m_calls(std::move(calls))
{
    if (!m_calls.setMmapThreshold || !m_calls.residentBytes || !m_calls.keptFreeBytes || !m_calls.trim) {
        m_calls = AllocatorCalls();
        return;
    }
    // A fixed threshold stays where it is set.
    m_calls.setMmapThreshold(LargeBlockBytes);
    m_thread.setMaxThreadCount(1);
    m_thread.setObjectName(QStringLiteral("FreedMemoryReturn"));
    if (pacing == Pacing::Timer) {
        m_timer.callOnTimeout(this, &FreedMemoryReturn::look);
        m_timer.start(CheckIntervalMillis);
    }
}

FreedMemoryReturn::~FreedMemoryReturn()
{
    m_timer.stop();
    m_thread.waitForDone();
}

bool FreedMemoryReturn::look()
{
    if (!m_calls.keptFreeBytes || m_isChecking.exchange(true))
        return false;
    m_thread.start([this] {
        ++m_lookNumber;
        const qint64 resident = m_calls.residentBytes();
        const bool isFirst = m_lowestFree < 0;
        const bool hasRisen = !isFirst && resident - m_residentBase > KeptFreeBound;
        const bool isFollowUpDue
            = m_followUpsDone < int(std::size(FollowUpLooks)) && m_lookNumber >= m_nextFollowUpLook;
        if (resident >= 0 && !isFirst)
            m_residentBase = qMin(m_residentBase, resident);
        if (resident >= 0 && (isFirst || hasRisen || isFollowUpDue) && m_lookNumber >= m_earliestWalkLook) {
            if (hasRisen)
                m_followUpsDone = 0;
            else if (isFollowUpDue)
                ++m_followUpsDone;
            walk(resident);
        }
        m_isChecking = false;
    });
    return true;
}

void FreedMemoryReturn::walk(qint64 resident)
{
    // The walk's own time: the processor time of this thread, which the heaps' locks are held
    // for (what a loaded machine adds to it is not the walk's).
    timespec start {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);

    const qint64 free = m_calls.keptFreeBytes();
    ++m_walkCount;
    m_residentBase = resident;
    if (m_lowestFree < 0 || free < m_lowestFree)
        m_lowestFree = free;
    if (free - m_lowestFree > KeptFreeBound) {
        const qint64 before = m_calls.residentBytes();
        m_calls.trim();
        ++m_trimCount;
        const qint64 after = m_calls.residentBytes();
        // What the trim gave back is no longer kept: the blocks in use are as they were.
        const qint64 givenBack = before >= 0 && after >= 0 ? qMax<qint64>(0, before - after) : 0;
        m_lowestFree = qMax<qint64>(0, free - givenBack);
        if (after >= 0)
            m_residentBase = after;
        m_followUpsDone = int(std::size(FollowUpLooks));
    }
    if (m_followUpsDone < int(std::size(FollowUpLooks)))
        m_nextFollowUpLook = m_lookNumber + FollowUpLooks[m_followUpsDone];

    timespec end {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    const qint64 nanos = qint64(end.tv_sec - start.tv_sec) * 1'000'000'000 + (end.tv_nsec - start.tv_nsec);
    const qint64 spacingNanos = nanos * WalkSpacing;
    const qint64 intervalNanos = qint64(CheckIntervalMillis) * 1'000'000;
    m_earliestWalkLook = m_lookNumber + qMax<qint64>(1, (spacingNanos + intervalNanos - 1) / intervalNanos);
}

void FreedMemoryReturn::waitForLook()
{
    m_thread.waitForDone();
}
