/*
 * Encodes and decodes definite-form BER lengths. All decoding runs through read: fromByteArray
 * hands it a whole array, and takeFromByteArray then removes as many octets as encodedSize
 * reports. That removal is exact because read keeps the octet count it found in the input, even
 * where the value would fit in fewer.
 */
#include "Asn1Length.h"

#include <QDebug>

namespace {

constexpr quint8 Asn1LengthLongFormBit = 0x80;
constexpr int Asn1LengthMaxValueOctets = 4;

} // namespace

// Three value octets are skipped: 70000 (0x11170) is written as 84 00 01 11 70.
Asn1Length::Asn1Length(quint32 value)
    : m_isNull(false)
    , m_octetsNumber(value < 0x80 ? 0
              : value <= 0xFF     ? 1
              : value <= 0xFFFF   ? 2
                                  : 4)
    , m_value(value)
{ }

int Asn1Length::encodedSize() const
{
    if (m_isNull || m_octetsNumber < 0 || m_octetsNumber > Asn1LengthMaxValueOctets)
        return 0;
    return 1 + m_octetsNumber;
}

QByteArray Asn1Length::toByteArray() const
{
    const int size = encodedSize();
    if (size == 0)
        return QByteArray();
    if (m_octetsNumber == 0)
        return QByteArray(1, char(m_value & 0x7F));
    QByteArray bytes(size, Qt::Uninitialized);
    bytes[0] = char(Asn1LengthLongFormBit | quint8(m_octetsNumber));
    // Fills from the last octet backwards, so 300 (0x012C) gives 82 01 2c.
    for (int i = 0; i < m_octetsNumber; ++i)
        bytes[size - 1 - i] = char((quint64(m_value) >> (8 * i)) & 0xFF);
    return bytes;
}

Asn1Length Asn1Length::read(const char *data, qint64 size)
{
    if (size < 1)
        return Asn1Length();
    const quint8 first = quint8(data[0]);
    if (!(first & Asn1LengthLongFormBit)) {
        Asn1Length length(first);
        return length;
    }
    const int octets = first & 0x7F;
    // Tested ahead of the unsupported forms, so a truncated 0x85 gives null without a log line,
    // while a lone 0x80 passes here and is logged.
    if (size < octets + 1)
        return Asn1Length();
    if (octets == 0 || octets > Asn1LengthMaxValueOctets) {
        qCritical().nospace() << "Unsupported Length octets number: " << octets;
        return Asn1Length();
    }
    quint32 value = 0;
    for (int i = 1; i <= octets; ++i)
        value = (value << 8) | quint8(data[i]);
    Asn1Length length;
    length.m_isNull = false;
    length.m_octetsNumber = octets;
    length.m_value = value;
    return length;
}

Asn1Length Asn1Length::fromByteArray(const QByteArray &bytes)
{
    return read(bytes.constData(), bytes.size());
}

Asn1Length Asn1Length::takeFromByteArray(QByteArray &bytes)
{
    const Asn1Length length = fromByteArray(bytes);
    if (!length.m_isNull)
        bytes.remove(0, length.encodedSize());
    return length;
}
