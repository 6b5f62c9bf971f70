#pragma once

#include "impl/TcpOutputMailbox.h"

namespace tcp_connection_impl {

// The output that the open TcpOutputBatch of the calling thread has collected, per mailbox.
class TcpOutputBatchState
{
public:
    static void collect(TcpOutputMailbox *mailbox, TcpOutputMailbox::Entry entry);
};

} // namespace tcp_connection_impl
