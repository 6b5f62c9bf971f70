#pragma once

#include <QByteArray>
#include <QtGlobal>

// One SvcVideoFrameEvent prepared for a receiver, from when it is prepared until the receiver
// confirms it (or it is given up).
struct SvcVideoFrameDelivery
{
    // The sender's user session id, byte for byte.
    QByteArray senderUserSessionId;
    qint64 eventId = 0;
    // When the event was prepared, in milliseconds of the manager's monotonic clock.
    qint64 sentMillis = 0;
    // The receiver's UTC milliseconds in its confirmation; 0 until confirmed.
    qint64 confirmedMillis = 0;
};
