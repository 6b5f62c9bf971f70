#pragma once

// A holder of output that waits for room in a PeerOutputLedger: a connection whose next
// request, or whose next answer, may not go on while its peer, its account or the server
// holds too much. The ledger asks it, after bytes have been given back, whether it may go
// on now, and wakes it when it may.
class PeerOutputWaiter
{
public:
    virtual ~PeerOutputWaiter() = default;

    // Whether what the waiter waits for may go on with the ledger as it stands now.
    virtual bool mayGoOn() const = 0;
    // Called once the waiter has left the ledger's queue; it goes on, and joins the queue
    // again when it has to wait once more.
    virtual void wakeUp() = 0;
};
