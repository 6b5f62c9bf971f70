#pragma once

namespace qtaux_network_impl {

// Ends connections whose last bytes are sent without letting the peer lose them. Closing a
// socket that still has unread bytes, or that receives bytes afterwards (a late request, a
// key update, the peer's close_notify), makes the system answer with a reset, and a reset can
// destroy what the peer has not read yet. So the descriptor's writing is shut down (the peer
// sees the end of the stream after the last byte) and what the peer still sends is read and
// dropped until it closes too, for at most LingerMillis and MaxDiscardedBytes; then the
// descriptor is closed. One thread of its own serves every lingering descriptor of the process;
// beyond MaxLingering descriptors a new one is closed at once.
class SocketLingerer
{
public:
    static constexpr int LingerMillis = 2000;
    static constexpr int MaxLingering = 4096;
    static constexpr long long MaxDiscardedBytes = 1024 * 1024;

    SocketLingerer() = delete;

    // Takes over a connected, non-blocking descriptor whose output is complete.
    static void closeLingering(int descriptor);
    // Descriptors lingering now.
    static int lingeringCount();
};

} // namespace qtaux_network_impl
