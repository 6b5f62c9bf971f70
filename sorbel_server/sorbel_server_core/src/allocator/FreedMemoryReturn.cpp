#include "allocator/FreedMemoryReturn.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

FreedMemoryReturn::FreedMemoryReturn(QObject *parent)
    : QObject(parent)
{
#if defined(__GLIBC__)
    // A fixed threshold stays where it is set.
    mallopt(M_MMAP_THRESHOLD, LargeBlockBytes);
    m_thread.setMaxThreadCount(1);
    m_thread.setObjectName(QStringLiteral("FreedMemoryReturn"));
    m_timer.callOnTimeout(this, &FreedMemoryReturn::startCheck);
    m_timer.start(CheckIntervalMillis);
#endif
}

FreedMemoryReturn::~FreedMemoryReturn()
{
    m_timer.stop();
    m_thread.waitForDone();
}

void FreedMemoryReturn::startCheck()
{
#if defined(__GLIBC__)
    if (m_isChecking.exchange(true)) {
        return;
    }
    m_thread.start([this] {
        // Looking takes each heap's lock in turn, for as long as it takes to count its free
        // blocks: never on the main thread.
        const qint64 free = qint64(mallinfo2().fordblks);
        if (m_lowestFree < 0 || free < m_lowestFree) {
            m_lowestFree = free;
        }
        if (free - m_lowestFree > KeptFreeBound) {
            malloc_trim(0);
            ++m_trimCount;
            m_lowestFree = free;
        }
        m_isChecking = false;
    });
#endif
}
