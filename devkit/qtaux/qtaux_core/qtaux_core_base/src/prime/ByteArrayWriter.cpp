/*
 * Appends values in call order; multi-byte numbers pass through a little-endian buffer, so the
 * host's byte order does not matter: 0x0102 is stored as 02 01.
 */
#include "prime/ByteArrayWriter.h"

#include <QtEndian>

void ByteArrayWriter::appendInt8(qint8 value)
{
    m_bytes.append(static_cast<char>(value));
}

void ByteArrayWriter::appendInt16(qint16 value)
{
    char buffer[2];
    qToLittleEndian<qint16>(value, buffer);
    m_bytes.append(buffer, 2);
}

void ByteArrayWriter::appendInt64(qint64 value)
{
    char buffer[8];
    qToLittleEndian<qint64>(value, buffer);
    m_bytes.append(buffer, 8);
}

void ByteArrayWriter::appendByteArray(const QByteArray &bytes)
{
    m_bytes.append(bytes);
}
