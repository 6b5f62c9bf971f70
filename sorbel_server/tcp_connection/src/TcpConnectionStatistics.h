#pragma once

#include <QtGlobal>

#include <atomic>

// Figures of one frame-protocol connection, written by its socket worker and readable from
// any thread.
struct TcpConnectionStatistics
{
    // Bytes waiting to go out as the output limit counts them: the out buffer (a frame begun
    // whole) and the socket's pending bytes, TLS included, as last counted.
    std::atomic<qint64> pendingOutputBytes {0};
    // The most that a sent message ever brought the pending bytes to.
    std::atomic<qint64> peakPendingOutputBytes {0};
    // How often reading stopped because a memory budget was spent.
    std::atomic<qint64> readPauseCount {0};
    // Whether reading waits for memory now.
    std::atomic<bool> isWaitingForMemory {false};
    // How often reading stopped because its peer, account or the server held too much output,
    // and whether it waits for that now.
    std::atomic<qint64> outputRoomWaitCount {0};
    std::atomic<bool> isWaitingForOutputRoom {false};
    // Messages handed to the worker's thread that the worker has not taken yet.
    std::atomic<qint64> queuedOutputMessages {0};
    std::atomic<qint64> bytesReceived {0};
    std::atomic<qint64> bytesSent {0};
    // How often the worker handed bytes to its socket to send: a turn's small frames go in one.
    std::atomic<qint64> socketWriteTurns {0};
    // The most by which the peer's bytes that the worker held (its in buffer, the frame being
    // judged or decoded, parked frames) were ever more than it had charged as input: 0 while
    // the charge covers them, as it always should.
    std::atomic<qint64> peakUncoveredInputBytes {0};
};
