#include "allocator/FreedMemoryReturn.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <utility>

FreedMemoryReturn::AllocatorCalls FreedMemoryReturn::systemAllocatorCalls()
{
#if defined(__GLIBC__)
    return AllocatorCalls {
        [](int bytes) { mallopt(M_MMAP_THRESHOLD, bytes); },
        [] { return qint64(mallinfo2().fordblks); },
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
