/*
 * Typed reads all go through readValue(), which checks the length, decodes at m_position and only
 * then advances, so a failed read can be followed by a narrower one or by readRemaining().
 */
#include "prime/ByteArrayReader.h"

#include <QtEndian>

ByteArrayReader::ByteArrayReader(const QByteArray &data)
    : m_data(data)
{ }

qint64 ByteArrayReader::bytesAvailable() const
{
    return qMax<qint64>(0, m_data.size() - m_position);
}

template<typename T> bool ByteArrayReader::readValue(T *out)
{
    if (bytesAvailable() < qint64(sizeof(T)))
        return false;
    *out = qFromLittleEndian<T>(m_data.constData() + m_position);
    m_position += qint64(sizeof(T));
    return true;
}

bool ByteArrayReader::readUInt16(quint16 *out)
{
    return readValue(out);
}

bool ByteArrayReader::readInt64(qint64 *out)
{
    return readValue(out);
}

quint16 ByteArrayReader::readUInt16OrZero()
{
    quint16 value = 0;
    // A stored 0 and a read that did not fit give the same result here; only an unchanged
    // position() tells them apart.
    return readValue(&value) ? value : 0;
}

qint64 ByteArrayReader::readInt64OrZero()
{
    qint64 value = 0;
    return readValue(&value) ? value : 0;
}

QByteArray ByteArrayReader::readRemaining()
{
    const qint64 available = bytesAvailable();
    if (available == 0)
        return QByteArray();
    const QByteArray rest = m_data.mid(m_position, available);
    m_position = m_data.size();
    return rest;
}
