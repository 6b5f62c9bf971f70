#pragma once

#include <QtGlobal>

// What a push notification announces; each payload class fixes its own code, which the mobile
// clients read from the "type" member.
enum class PushPayloadType : qint8 {
    Test = 1,
    TextMessage = 2,
    Nudge = 3,
    VoIp = 4,
};
