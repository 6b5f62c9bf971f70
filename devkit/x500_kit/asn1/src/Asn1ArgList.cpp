/*
 * Builds and reads a run of tag-length-value elements kept in one flat byte array, m_data, while
 * m_offsets holds where each element starts. The append methods meet in appendElement, which
 * encodes one element at the end; a nested list goes in as the content of its parent. Parsing
 * starts in fromByteArray, which checks and indexes a single level. The getters then find an
 * element by index through elementBounds and elementContent, and report a missing or mismatched
 * one by returning false.
 */
#include "Asn1ArgList.h"

#include "Asn1Length.h"
#include "Asn1PredefinedTags.h"

#include <QtEndian>

#include <utility>

namespace {

// The shortest big-endian two's-complement form of value (ITU-T X.690 8.3.2): a leading
// octet is dropped while it and the next octet's top bit are all zeros or all ones.
QByteArray asn1IntegerContent(qint32 value)
{
    char bytes[4];
    qToBigEndian<qint32>(value, bytes);
    int start = 0;
    // Stopping at 3 keeps at least one octet, so 0 becomes 00, and keeps start + 1 inside the
    // array. 128 is 00 00 00 80: two zeros go, the third stays because 80 has its top bit set,
    // giving 00 80. -129 is FF FF FF 7F and ends as FF 7F, since dropping the last FF would turn
    // it positive.
    while (start < 3) {
        const quint8 leading = quint8(bytes[start]);
        const bool nextTopBit = (quint8(bytes[start + 1]) & 0x80) != 0;
        if ((leading == 0x00 && !nextTopBit) || (leading == 0xFF && nextTopBit))
            ++start;
        else
            break;
    }
    return QByteArray(bytes + start, 4 - start);
}

} // namespace

void Asn1ArgList::appendElement(const Asn1Tag &tag, const char *content, qint64 size)
{
    // The offset must be taken before anything is appended: it marks the tag octet, and it also
    // serves as the end of the previous element.
    m_offsets.append(m_data.size());
    m_data.append(tag.toByteArray());
    m_data.append(Asn1Length(quint32(size)).toByteArray());
    m_data.append(content, size);
}

void Asn1ArgList::appendElement(const Asn1Tag &tag, const QByteArray &content)
{
    appendElement(tag, content.constData(), content.size());
}

void Asn1ArgList::appendIntegerElement(const Asn1Tag &tag, qint32 value)
{
    appendElement(tag, asn1IntegerContent(value));
}

void Asn1ArgList::appendBoolean(bool value)
{
    // DER allows only FF for true, though BER accepts any nonzero octet.
    const char content = value ? char(0xFF) : char(0x00);
    appendElement(Asn1BooleanTag, &content, 1);
}

void Asn1ArgList::appendInteger(qint32 value)
{
    appendIntegerElement(Asn1IntegerTag, value);
}

void Asn1ArgList::appendEnumerated(qint32 value)
{
    appendIntegerElement(Asn1EnumeratedTag, value);
}

void Asn1ArgList::appendNull()
{
    appendElement(Asn1NullTag, nullptr, 0);
}

void Asn1ArgList::appendOctetString(const QByteArray &bytes)
{
    appendElement(Asn1OctetStringTag, bytes);
}

void Asn1ArgList::appendOctetString(const QString &text)
{
    appendElement(Asn1OctetStringTag, text.toUtf8());
}

void Asn1ArgList::appendSequence(const Asn1ArgList &list)
{
    // The list's bytes are already encoded elements, so they become the content as they are,
    // without the offsets.
    appendElement(Asn1SequenceTag, list.m_data);
}

void Asn1ArgList::appendSet(const Asn1ArgList &list)
{
    appendElement(Asn1SetTag, list.m_data);
}

void Asn1ArgList::appendContextConstructed(int tagNumber, const Asn1ArgList &list)
{
    // The constructed bit tells a reader that the content is itself a run of elements.
    appendElement(
        Asn1Tag(Asn1Tag::ContextSpecificClass, Asn1Tag::Constructed, quint32(tagNumber)), list.m_data);
}

void Asn1ArgList::appendContextPrimitive(int tagNumber, const QString &text)
{
    // The context tag stands in place of a universal string tag, so the encoding does not say that
    // the content is text; the reader must know it from the tag number.
    appendElement(
        Asn1Tag(Asn1Tag::ContextSpecificClass, Asn1Tag::Primitive, quint32(tagNumber)), text.toUtf8());
}

// Walks the elements from header to header without looking into their contents, so a malformed
// nested list passes here and fails only when getConstructed parses it. For 02 01 05 04 00 the
// offsets are 0 and 3, and the walk ends at 5, exactly the size. Empty data gives an empty list
// and true.
bool Asn1ArgList::fromByteArray(const QByteArray &data, Asn1ArgList *out)
{
    const char *bytes = data.constData();
    const qint64 size = data.size();
    QList<qint64> offsets;
    qint64 position = 0;
    while (position < size) {
        offsets.append(position);
        int tagOctets = 0;
        if (Asn1Tag::read(bytes + position, size - position, &tagOctets).m_isNull)
            return false;
        position += tagOctets;
        const Asn1Length length = Asn1Length::read(bytes + position, size - position);
        if (length.m_isNull)
            return false;
        position += length.encodedSize();
        // 64-bit sums: a length of 2^31 or more simply does not fit.
        if (qint64(length.m_value) > size - position)
            return false;
        position += length.m_value;
    }
    // Stored only once the whole input has passed, so a failure leaves out as it was.
    out->m_offsets = std::move(offsets);
    out->m_data = data;
    return true;
}

bool Asn1ArgList::elementBounds(qint64 index, qint64 *begin, qint64 *end) const
{
    // Elements lie back to back, so one ends where the next begins and the last ends with the
    // data.
    if (index < 0 || index >= m_offsets.size())
        return false;
    *begin = m_offsets.at(index);
    *end = index + 1 < m_offsets.size() ? m_offsets.at(index + 1) : m_data.size();
    return true;
}

// Shared by the typed getters: reads the header again, checks the tag and yields the content's
// place in m_data. A null expected accepts any tag. The outputs are written only on success.
bool Asn1ArgList::elementContent(
    qint64 index, const Asn1Tag *expected, qint64 *contentBegin, qint64 *contentSize) const
{
    qint64 begin = 0;
    qint64 end = 0;
    if (!elementBounds(index, &begin, &end))
        return false;
    const char *bytes = m_data.constData();
    int tagOctets = 0;
    const Asn1Tag tag = Asn1Tag::read(bytes + begin, end - begin, &tagOctets);
    if (tag.m_isNull || (expected != nullptr && tag != *expected))
        return false;
    begin += tagOctets;
    const Asn1Length length = Asn1Length::read(bytes + begin, end - begin);
    if (length.m_isNull)
        return false;
    begin += length.encodedSize();
    // The content is measured against this element's own end, so it cannot reach into the next
    // element.
    if (qint64(length.m_value) > end - begin)
        return false;
    *contentBegin = begin;
    *contentSize = length.m_value;
    return true;
}

bool Asn1ArgList::getIntegerContent(qint64 index, const Asn1Tag &expected, qint32 *out) const
{
    qint64 begin = 0;
    qint64 size = 0;
    if (!elementContent(index, &expected, &begin, &size))
        return false;
    const uchar *content = reinterpret_cast<const uchar *>(m_data.constData()) + begin;
    switch (size) {
    case 1:
        *out = content[0];
        return true;
    case 2:
        *out = (content[0] << 8) | content[1];
        return true;
    case 3:
        *out = (content[0] << 16) | (content[1] << 8) | content[2];
        return true;
    case 4:
        *out = qFromBigEndian<qint32>(content);
        return true;
    // Empty content, or content longer than the four octets of a qint32, is refused even if the
    // extra octets are only padding.
    default:
        return false;
    }
}

bool Asn1ArgList::getInteger(qint64 index, qint32 *out) const
{
    return getIntegerContent(index, Asn1IntegerTag, out);
}

bool Asn1ArgList::getEnumerated(qint64 index, qint32 *out) const
{
    return getIntegerContent(index, Asn1EnumeratedTag, out);
}

bool Asn1ArgList::getOctetString(qint64 index, QByteArray *out) const
{
    qint64 begin = 0;
    qint64 size = 0;
    if (!elementContent(index, &Asn1OctetStringTag, &begin, &size))
        return false;
    *out = m_data.mid(begin, size);
    return true;
}

bool Asn1ArgList::getOctetString(qint64 index, QString *out) const
{
    qint64 begin = 0;
    qint64 size = 0;
    // Invalid UTF-8 does not fail here: fromUtf8 puts replacement characters in its place. The
    // QByteArray overload returns the octets unchanged.
    if (!elementContent(index, &Asn1OctetStringTag, &begin, &size))
        return false;
    *out = QString::fromUtf8(m_data.constData() + begin, size);
    return true;
}

bool Asn1ArgList::getConstructed(qint64 index, const Asn1Tag &expected, Asn1ArgList *out) const
{
    qint64 begin = 0;
    qint64 size = 0;
    if (!elementContent(index, &expected, &begin, &size))
        return false;
    // The content is parsed as a list of its own, with offsets that count from its first octet,
    // not from the parent's. False can therefore mean a wrong index, a wrong tag or a malformed
    // child.
    return fromByteArray(m_data.mid(begin, size), out);
}

bool Asn1ArgList::getSequence(qint64 index, Asn1ArgList *out) const
{
    return getConstructed(index, Asn1SequenceTag, out);
}

bool Asn1ArgList::getSet(qint64 index, Asn1ArgList *out) const
{
    return getConstructed(index, Asn1SetTag, out);
}

bool Asn1ArgList::getElement(qint64 index, bool withHeader, QByteArray *out) const
{
    qint64 begin = 0;
    qint64 end = 0;
    if (!elementBounds(index, &begin, &end))
        return false;
    if (!withHeader) {
        qint64 contentBegin = 0;
        qint64 contentSize = 0;
        if (!elementContent(index, nullptr, &contentBegin, &contentSize))
            return false;
        // Only the start moves: the content ends where the element ends, so contentSize is not
        // needed. For 04 02 61 62 the result is 61 62, against all four octets with the header.
        begin = contentBegin;
    }
    *out = m_data.mid(begin, end - begin);
    return true;
}

Asn1Tag Asn1ArgList::tagAt(qint64 index) const
{
    qint64 begin = 0;
    qint64 end = 0;
    // A null tag is the answer for an index outside the list, so a caller can look at the type
    // before choosing a getter.
    if (!elementBounds(index, &begin, &end))
        return Asn1Tag();
    int tagOctets = 0;
    return Asn1Tag::read(m_data.constData() + begin, end - begin, &tagOctets);
}
