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
// Each holds memory as well, most while its TLS handshake is under way (the handshake's state
// and buffers, the socket object, the kernel's socket). What a place costs was measured on a
// release build, per state, with the process's heap and the kernel's TCP memory (see the
// front-door benchmarks' place cost): the pool takes at most MemoryShareDivisor-th of the
// machine's memory (or of its control group's limit when that is lower), as if every place
// were in its handshake.
class UndecidedSocketBound
{
public:
    // Bytes per place: connected and silent (a bare descriptor on the accept thread), partly
    // shown (a socket object waiting for the rest of its first record) and in its handshake.
    static constexpr qint64 SilentPlaceBytes = 1024;
    static constexpr qint64 PartlyShownPlaceBytes = 8 * 1024;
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
