#pragma once

#include <QtGlobal>

// How many datagrams per second the UDP relay takes from one session and sends to one
// session's endpoint. Each bound allows a burst of one second's worth. A voice stream is
// about 50 datagrams per second.
struct UdpRelayRateLimits
{
    // Authentic, fresh datagrams handled per session and second; the rest are dropped.
    // Bounds what one key holder makes the relay decode, relay and answer.
    qint64 acceptedDatagramsPerSecond = 200;
    // Datagrams sent per session and second to the session's endpoint; the rest are not
    // sent. Bounds what the relay streams to one address, about ten talkers heard at once.
    qint64 sentDatagramsPerSecond = 500;
};
