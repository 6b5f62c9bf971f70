#pragma once

#include <QByteArray>
#include <QtGlobal>

// Builds a byte array of fixed-width little-endian numbers and raw bytes, with no tags and
// no lengths: the format is entirely the caller's.
class ByteArrayWriter
{
public:
    ByteArrayWriter() = default;

    void appendInt8(qint8 value);
    // Unsigned 16-bit values are written through it with the same bits.
    void appendInt16(qint16 value);
    void appendInt64(qint64 value);
    // The bytes as they are, with no length in front.
    void appendByteArray(const QByteArray &bytes);

    // The bytes written so far (shared).
    QByteArray toByteArray() const { return m_bytes; }

private:
    QByteArray m_bytes;
};
