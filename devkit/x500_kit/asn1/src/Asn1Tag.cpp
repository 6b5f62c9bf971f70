/*
 * Converts BER identifiers between their octets and the class, form and number. Decoding is done
 * in read, which also reports how many octets it used so that the caller can step past them.
 * takeFromByteArray uses that count to cut the identifier off the caller's array.
 */
#include "Asn1Tag.h"

namespace {

constexpr quint8 Asn1TagNumberMask = 0x1F;
constexpr quint8 Asn1TagLongFormMarker = 0x1F;
constexpr quint8 Asn1TagMoreOctetsBit = 0x80;

} // namespace

QByteArray Asn1Tag::toByteArray() const
{
    if (m_tagNumber > MaxTagNumber)
        return QByteArray();
    // Class goes to bits 7 and 6, form to bit 5: context-specific, constructed, number 3 gives
    // 0x80 | 0x20 | 3 = 0xa3.
    const quint8 leading = quint8((quint32(m_tagClass) & 0x03) << 6) | quint8((m_isConstructed & 0x01) << 5);
    if (m_tagNumber < Asn1TagLongFormMarker)
        return QByteArray(1, char(leading | quint8(m_tagNumber)));
    QByteArray bytes(2, Qt::Uninitialized);
    bytes[0] = char(leading | Asn1TagLongFormMarker);
    bytes[1] = char(m_tagNumber);
    return bytes;
}

Asn1Tag Asn1Tag::read(const char *data, qint64 size, int *octets)
{
    if (size < 1)
        return Asn1Tag();
    const quint8 first = quint8(data[0]);
    const qint32 tagClass = first >> 6;
    const qint32 isConstructed = (first >> 5) & 0x01;
    quint32 tagNumber = first & Asn1TagNumberMask;
    int used = 1;
    if (tagNumber == Asn1TagLongFormMarker) {
        if (size < 2)
            return Asn1Tag();
        const quint8 second = quint8(data[1]);
        // A tag number above 127 takes more than one subsequent octet.
        if (second & Asn1TagMoreOctetsBit)
            return Asn1Tag();
        tagNumber = second;
        used = 2;
    }
    // Universal tag 0 is reserved for the end-of-contents marker of indefinite lengths.
    if (tagNumber == 0 && tagClass == UniversalClass)
        return Asn1Tag();
    *octets = used;
    return Asn1Tag(tagClass, isConstructed, tagNumber);
}

Asn1Tag Asn1Tag::takeFromByteArray(QByteArray &bytes)
{
    int octets = 0;
    const Asn1Tag tag = read(bytes.constData(), bytes.size(), &octets);
    // The count comes from read, not from re-encoding: 1f 05 decodes to number 5, which
    // toByteArray would write in one octet.
    if (!tag.m_isNull)
        bytes.remove(0, octets);
    return tag;
}
