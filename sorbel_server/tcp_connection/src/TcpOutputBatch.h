#pragma once

// Collects the output that connections hand to their socket workers on this thread while it
// exists, and hands it over when the outermost batch ends: each worker thread then gets all
// of it in one go, with one posted event, instead of one per message and recipient. Each
// connection's messages keep their order. Batches nest; a connection that is destroyed while
// one is open hands the collected output over first.
//
// Open one around a loop that sends to many connections (a broadcast, a release of held
// output). Nothing of the loop may wait for the output to arrive.
class TcpOutputBatch
{
public:
    TcpOutputBatch();
    ~TcpOutputBatch();
    TcpOutputBatch(const TcpOutputBatch &) = delete;
    TcpOutputBatch &operator=(const TcpOutputBatch &) = delete;

    // Whether a batch is open on this thread.
    static bool isOpen();
    // Hands over what was collected so far; the batches stay open.
    static void handOver();
};
