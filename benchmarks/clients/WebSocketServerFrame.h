#pragma once

#include <QByteArray>
#include <QtGlobal>

// One WebSocket frame from the server (never masked), read at *at of the buffer: its final
// bit, opcode and payload, and *at moved past it. False, with nothing moved, while the frame
// is not whole.
bool takeWebSocketServerFrame(
    const QByteArray &buffer, qsizetype *at, bool *isFinal, int *opCode, QByteArray *payload);
