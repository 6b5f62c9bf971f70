#pragma once

#include <QByteArray>
#include <QtGlobal>

// One BER length in the definite form (ITU-T X.690 8.1.3): the short form for 0 to 127,
// otherwise the long form with 1 to 4 value octets. The indefinite form is not supported.
class Asn1Length
{
public:
    // A null length: octet count -1, value 0.
    Asn1Length() = default;
    // A length that is not null; the long form takes 1, 2 or 4 value octets.
    explicit Asn1Length(quint32 value);

    // The length octets, the value big-endian in m_octetsNumber octets; empty for a null
    // length or an octet count outside 0 to 4.
    QByteArray toByteArray() const;

    // Number of octets toByteArray yields.
    int encodedSize() const;

    // Decodes the length octets at the front of bytes, which stay unchanged.
    static Asn1Length fromByteArray(const QByteArray &bytes);

    // fromByteArray, then removes the length octets when the result is not null.
    static Asn1Length takeFromByteArray(QByteArray &bytes);

    // Decodes the length octets at data[0, size) without copying. Null on an empty or
    // too short input; the indefinite form and long forms of 5 or more value octets log at
    // Critical and give null as well.
    static Asn1Length read(const char *data, qint64 size);

    bool m_isNull = true;
    // 0 for the short form, otherwise the number of value octets; -1 when null.
    qint32 m_octetsNumber = -1;
    // The number of content octets.
    quint32 m_value = 0;
};
