#pragma once

#include <QByteArray>
#include <QtGlobal>

// One BER identifier (ITU-T X.690 8.1.2): the class, the primitive or constructed form and
// the tag number. Tag numbers 0 to 127 are written and read; a null tag stands for an
// identifier that could not be read.
class Asn1Tag
{
public:
    static constexpr qint32 UniversalClass = 0;
    static constexpr qint32 ApplicationClass = 1;
    static constexpr qint32 ContextSpecificClass = 2;
    static constexpr qint32 PrivateClass = 3;

    static constexpr qint32 Primitive = 0;
    static constexpr qint32 Constructed = 1;

    // The largest tag number that has identifier octets.
    static constexpr quint32 MaxTagNumber = 127;

    // A null tag: class -1, form -1, number 0.
    constexpr Asn1Tag() = default;
    constexpr Asn1Tag(qint32 tagClass, qint32 isConstructed, quint32 tagNumber)
        : m_isNull(false)
        , m_tagClass(tagClass)
        , m_isConstructed(isConstructed)
        , m_tagNumber(tagNumber)
    { }

    // The identifier octets: one for numbers 0 to 30, two for 31 to 127, none above. The
    // null flag is not looked at.
    QByteArray toByteArray() const;

    // Decodes the identifier at the front of bytes and removes its octets. On failure the
    // result is null and bytes is unchanged.
    static Asn1Tag takeFromByteArray(QByteArray &bytes);

    // Decodes the identifier at data[0, size) without copying. On success *octets receives
    // the number of identifier octets; on failure the result is null and *octets is not
    // written. Fails on an empty input, a multi-octet tag number above 127, an incomplete
    // long form and universal tag 0.
    static Asn1Tag read(const char *data, qint64 size, int *octets);

    // Class, form and number; the null flags are not compared.
    friend constexpr bool operator==(const Asn1Tag &a, const Asn1Tag &b)
    {
        return a.m_tagClass == b.m_tagClass && a.m_isConstructed == b.m_isConstructed
            && a.m_tagNumber == b.m_tagNumber;
    }
    friend constexpr bool operator!=(const Asn1Tag &a, const Asn1Tag &b) { return !(a == b); }

    bool m_isNull = true;
    qint32 m_tagClass = -1;
    qint32 m_isConstructed = -1;
    quint32 m_tagNumber = 0;
};
