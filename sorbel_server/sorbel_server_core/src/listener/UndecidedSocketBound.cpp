/*
 * Works out how many sockets in detection a listener may hold. ofThisMachine gathers the open-file
 * limit, the descriptors in use and the memory; boundFor does only arithmetic on them. It must run
 * before the listener's threads start: descriptorsToCome is added to the descriptors held, so
 * those already open would count twice.
 */
#include "listener/UndecidedSocketBound.h"

#include "OpenFileLimit.h"
#include "listener/TcpAcceptThread.h"

#include <QByteArray>
#include <QFile>

#include <climits>

#include <fcntl.h>
#include <unistd.h>

int UndecidedSocketBound::boundFor(
    qint64 openFileLimit, int descriptorReserve, qint64 descriptorsHeld, qint64 memoryBytes)
{
    qint64 bound = -1;
    if (openFileLimit >= 0)
        bound
            = (openFileLimit - descriptorReserve - qMax<qint64>(0, descriptorsHeld)) / DescriptorShareDivisor;
    if (memoryBytes >= 0) {
        // With 1 GiB, a sixteenth is 64 MiB, which gives 1024 places of 64 KiB.
        const qint64 byMemory = memoryBytes / MemoryShareDivisor / HandshakePlaceBytes;
        bound = bound < 0 ? byMemory : qMin(bound, byMemory);
    }
    if (bound < 0)
        return UnknownMachineBound;
    // Clamped while still 64 bits wide, so that the cast to int cannot overflow.
    return int(qBound(qint64(1), bound, qint64(INT_MAX)));
}

int UndecidedSocketBound::listenerDescriptors(int handshakeThreadCount, int acceptThreadCount)
{
    // 4 handshake and 2 accept threads take 4 + 6 + 2 = 12.
    return handshakeThreadCount + 3 * acceptThreadCount + (acceptThreadCount > 1 ? 2 : 1);
}

int UndecidedSocketBound::ofThisMachine(int configuredDescriptorReserve, int descriptorsToCome)
{
    const qint64 limit = OpenFileLimit::current();
    return boundFor(limit, TcpAcceptThread::descriptorReserveFor(configuredDescriptorReserve, limit),
        descriptorsHeld(limit) + descriptorsToCome, machineMemoryBytes());
}

qint64 UndecidedSocketBound::descriptorsHeld(qint64 openFileLimit)
{
    // Linux gives the lowest free number: the descriptors below it are held (a closed one
    // among them is rare as the server starts).
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe < 0)
        return qMax<qint64>(0, openFileLimit);
    ::close(probe);
    // Numbers start at 0: with 0 to 29 held, the probe gets 30, the count itself.
    return probe;
}

qint64 UndecidedSocketBound::machineMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    qint64 memory = pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : -1;
    // A container's limit: "max" when there is none.
    QFile limitFile(QStringLiteral("/sys/fs/cgroup/memory.max"));
    if (limitFile.open(QIODevice::ReadOnly)) {
        bool isNumber = false;
        const qint64 limit = limitFile.readAll().trimmed().toLongLong(&isNumber);
        // "max" fails to parse, which leaves the physical memory as it is.
        if (isNumber && limit > 0 && (memory < 0 || limit < memory))
            memory = limit;
    }
    return memory;
}
