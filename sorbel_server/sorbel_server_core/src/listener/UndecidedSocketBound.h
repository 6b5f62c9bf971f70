#pragma once

#include <QtGlobal>

// The default bound of a listener's sockets in detection (see TcpListenerSettings): as many as
// the machine can hold, by its descriptors and by its memory, not a round number.
//
// Each socket in detection holds a descriptor, and the connections it becomes hold theirs: the
// pool takes at most half of the descriptors below the open-file limit that accepting may use
// (the limit less the descriptor reserve, see TcpAcceptThread::descriptorReserveFor, less those
// the process holds already as the listener starts, its files, threads and sockets, and those
// the listener's own threads take, see listenerDescriptors), so that a full pool leaves as many
// to the connections being served. A pool larger than the descriptors
// could hold would never be full: its sockets would not give way to newcomers, which would wait
// in the system's queue behind them while accepting pauses at the reserve (under a limit of 64,
// about 30 held by the process leave 18 below its reserve of 16, against a pool of 24).
//
// Each holds memory as well, most while its TLS handshake is under way. Measured on a release
// build with 2,000 places of one state (the front-door benchmarks' place cost), the growth of the
// process's heap per place: about 0.6 KiB for one connected and silent (a bare descriptor on the
// accept thread), 6 KiB for one that has partly shown its first record (a socket object waiting
// for the rest), and 51 KiB for one whose ClientHello the server has answered, or whose
// handshake is done and whose first frame has not come (the handshake's state and buffers).
// With the kernel's socket, a place in its handshake counts as HandshakePlaceBytes: the pool
// takes at most a MemoryShareDivisor-th of the machine's memory (or of its control group's
// limit when that is lower), as if every place were in its handshake.
class UndecidedSocketBound
{
public:
    static constexpr qint64 HandshakePlaceBytes = 64 * 1024;
    static constexpr int DescriptorShareDivisor = 2;
    static constexpr int MemoryShareDivisor = 16;
    // When neither the open-file limit nor the memory can be read.
    static constexpr int UnknownMachineBound = 1000;

    // The bound for an open-file limit, a reserve below it and the descriptors the process holds
    // (limit -1: unknown) and the machine's memory in bytes (-1: unknown); at least one place.
    static int boundFor(
        qint64 openFileLimit, int descriptorReserve, qint64 descriptorsHeld, qint64 memoryBytes);
    // The descriptors the process holds now: the number its next descriptor would get (the
    // lowest free one), or the limit when none is free.
    static qint64 descriptorsHeld(qint64 openFileLimit);
    // The descriptors a listener's threads take as it starts: one for each handshake thread's
    // event loop; each accept thread's wait, its wake and its event loop; and the listening
    // socket, with the standby timer of several accept threads.
    static int listenerDescriptors(int handshakeThreadCount, int acceptThreadCount);
    // The bound of this process on this machine, with the reserve as configured (see
    // TcpListenerSettings::descriptorReserve), for a listener about to take descriptorsToCome.
    static int ofThisMachine(int configuredDescriptorReserve, int descriptorsToCome);
    // The machine's memory, or its control group's limit when that is lower; -1 when unknown.
    static qint64 machineMemoryBytes();
};
