#pragma once

#include <QByteArray>
#include <QtGlobal>

// Reads fixed-width little-endian numbers and raw bytes from a byte array, front to back,
// for byte formats that are not ArgLists. A read that does not fit reports false (or yields
// 0) and leaves the position where it was, so a caller tells a clean end of the data from a
// truncated value by bytesAvailable().
//
// The reader holds its own (implicitly shared) copy of the bytes, so it may be built from a
// temporary.
class ByteArrayReader
{
public:
    explicit ByteArrayReader(const QByteArray &data);

    // Bytes left to read; never below 0.
    qint64 bytesAvailable() const;
    // Index of the next byte to read.
    qint64 position() const { return m_position; }

    bool readUInt16(quint16 *out);
    bool readInt64(qint64 *out);
    quint16 readUInt16OrZero();
    qint64 readInt64OrZero();
    // All bytes from the position to the end; the position moves to the end.
    QByteArray readRemaining();

private:
    template<typename T> bool readValue(T *out);

    QByteArray m_data;
    qint64 m_position = 0;
};
