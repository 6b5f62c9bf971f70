#include "allocator/FreedMemoryReturn.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <utility>

#include <fcntl.h>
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
    if (!m_calls.setMmapThreshold || !m_calls.keptFreeBytes || !m_calls.trim) {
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
        // Looking takes each heap's lock in turn, for as long as it takes to count its free
        // blocks: never on the main thread.
        const qint64 free = m_calls.keptFreeBytes();
        if (m_lowestFree < 0 || free < m_lowestFree)
            m_lowestFree = free;
        if (free - m_lowestFree > KeptFreeBound) {
            m_calls.trim();
            ++m_trimCount;
            m_lowestFree = free;
        }
        m_isChecking = false;
    });
    return true;
}

void FreedMemoryReturn::waitForLook()
{
    m_thread.waitForDone();
}
