#pragma once

#include <QtGlobal>

// The default bound of a listener's sockets in detection (see TcpListenerSettings): as many as
// the machine can hold, by its descriptors and by its memory, not a round number.
//
// Each socket in detection holds a descriptor, and the connections it becomes hold theirs: the
// pool takes at most half of the descriptors below the open-file limit that accepting may use
// (the limit less the descriptor reserve, see TcpAcceptThread::descriptorReserveFor), so that
// a full pool leaves as many to the connections being served.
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

    // The bound for an open-file limit and a reserve below it (limit -1: unknown) and the
    // machine's memory in bytes (-1: unknown); at least one place.
    static int boundFor(qint64 openFileLimit, int descriptorReserve, qint64 memoryBytes);
    // The bound of this process on this machine, with the reserve as configured (see
    // TcpListenerSettings::descriptorReserve).
    static int ofThisMachine(int configuredDescriptorReserve);
    // The machine's memory, or its control group's limit when that is lower; -1 when unknown.
    static qint64 machineMemoryBytes();
};
