/*
 * Decodes the frame head in stages, checking the buffered byte count before each read, and writes
 * the outputs only once the payload is complete, so callers can loop until false and retry after
 * more input.
 */
#include "WebSocketServerFrame.h"

bool takeWebSocketServerFrame(
    const QByteArray &buffer, qsizetype *at, bool *isFinal, int *opCode, QByteArray *payload)
{
    const qsizetype start = *at;
    if (buffer.size() - start < 2)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(buffer.constData() + start);
    qint64 length = bytes[1] & 0x7F;
    qsizetype headSize = 2;
    if (length == 126) {
        if (buffer.size() - start < 4)
            return false;
        // Network byte order: extended length bytes 0x01 0x2C give 256 + 44 = 300.
        length = (qint64(bytes[2]) << 8) | bytes[3];
        headSize = 4;
    } else if (length == 127) {
        if (buffer.size() - start < 10)
            return false;
        length = 0;
        for (int i = 0; i < 8; ++i)
            length = (length << 8) | bytes[2 + i];
        headSize = 10;
    }
    if (buffer.size() - start < headSize + length)
        return false;
    *isFinal = (bytes[0] & 0x80) != 0;
    *opCode = bytes[0] & 0x0F;
    *payload = buffer.mid(start + headSize, length);
    *at = start + headSize + length;
    return true;
}
