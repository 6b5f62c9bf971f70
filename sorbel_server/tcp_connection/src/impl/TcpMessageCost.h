#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace tcp_connection_impl {

// What a decoded client message costs while it travels to the main thread, judged from its
// frame payload before decoding: the argument bytes (for a compressed message the size it
// announces, which decoding checks exactly), the element index of its argument list (at
// most one 32-bit position per two argument bytes, and at most the decoder's element limit)
// and the message object itself.
class TcpMessageCost
{
public:
    // Allowance for the message object, its shared-pointer block and the queued call.
    static constexpr qint64 MessageObjectCost = 1024;

    static qint64 ofFramePayload(const QByteArray &payload);
};

} // namespace tcp_connection_impl
