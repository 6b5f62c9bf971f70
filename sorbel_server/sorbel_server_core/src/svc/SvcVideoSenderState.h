#pragma once

#include "svc/SvcVideoFrameDelivery.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// What a receiver's SvcVideoQualityManager knows of one sender: when it last sent, its last
// confirmed deliveries, how fast their delay grows and how many layers of its frames the
// receiver gets.
struct SvcVideoSenderState
{
    QByteArray senderUserSessionId;
    // The sender's last frame, in milliseconds of the manager's clock.
    qint64 lastActivityMillis = 0;
    // The last confirmed deliveries of the sender, in confirmation order.
    QList<SvcVideoFrameDelivery> window;
    // How fast the one-way delay grows relative to the sending interval; positive while the
    // receiver falls behind.
    double delayGradient = 0;
    // Layers forwarded of the sender's frames, 1 to 3.
    int layerCount = 3;
};
