#pragma once

#include "Asn1Tag.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// An ordered list of complete BER elements in the definite-length form, held as their
// encoded octets back to back, with the offset at which each element starts. A nested
// structure is a second list whose octets are the content of a constructed element.
//
// Element i occupies m_data from m_offsets[i] up to m_offsets[i + 1] (the end of m_data for
// the last one); the writers and fromByteArray keep it so, and nothing else changes a list.
// Reading never recurses: a getter of a SEQUENCE or SET parses one level of its content.
class Asn1ArgList
{
public:
    Asn1ArgList() = default;

    qsizetype size() const { return m_offsets.size(); }
    bool isEmpty() const { return m_offsets.isEmpty(); }

    // The elements one after the other, without an enclosing identifier.
    QByteArray toByteArray() const { return m_data; }

    // Writers: each appends one element (identifier, length, content) and cannot fail.
    void appendBoolean(bool value);
    void appendInteger(qint32 value);
    void appendEnumerated(qint32 value);
    void appendNull();
    void appendOctetString(const QByteArray &bytes);
    // The text's UTF-8 octets.
    void appendOctetString(const QString &text);
    void appendSequence(const Asn1ArgList &list);
    void appendSet(const Asn1ArgList &list);
    // A context-specific constructed element [tagNumber] holding the list's elements.
    void appendContextConstructed(int tagNumber, const Asn1ArgList &list);
    // A context-specific primitive element [tagNumber] holding the text's UTF-8 octets.
    void appendContextPrimitive(int tagNumber, const QString &text);

    // Parses data as a series of complete elements that fills it exactly (an empty array is
    // an empty list). The contents of constructed elements are not parsed. On failure the
    // result is false and *out is unchanged.
    static bool fromByteArray(const QByteArray &data, Asn1ArgList *out);

    // Getters: false, with *out untouched, for an index outside the list or an element of
    // another kind. INTEGER and ENUMERATED contents of 1 to 3 octets are read as unsigned
    // numbers, of 4 octets as a two's-complement number; any other size gives false.
    bool getInteger(qint64 index, qint32 *out) const;
    bool getEnumerated(qint64 index, qint32 *out) const;
    bool getOctetString(qint64 index, QByteArray *out) const;
    // The content decoded as UTF-8.
    bool getOctetString(qint64 index, QString *out) const;
    // The content of a SEQUENCE or SET, parsed one level by fromByteArray.
    bool getSequence(qint64 index, Asn1ArgList *out) const;
    bool getSet(qint64 index, Asn1ArgList *out) const;
    // The element's octets, with or without its identifier and length octets.
    bool getElement(qint64 index, bool withHeader, QByteArray *out) const;
    // The identifier of the element at index; null for an index outside the list.
    Asn1Tag tagAt(qint64 index) const;

    friend bool operator==(const Asn1ArgList &a, const Asn1ArgList &b)
    {
        return a.m_offsets == b.m_offsets && a.m_data == b.m_data;
    }
    friend bool operator!=(const Asn1ArgList &a, const Asn1ArgList &b) { return !(a == b); }

private:
    void appendElement(const Asn1Tag &tag, const char *content, qint64 size);
    void appendElement(const Asn1Tag &tag, const QByteArray &content);
    void appendIntegerElement(const Asn1Tag &tag, qint32 value);
    // Where the element at index lies in m_data; false for a bad index.
    bool elementBounds(qint64 index, qint64 *begin, qint64 *end) const;
    // Reads the identifier and length of the element at index. With an expected tag, the
    // identifier must equal it. On success gives where the content starts and its size.
    bool elementContent(
        qint64 index, const Asn1Tag *expected, qint64 *contentBegin, qint64 *contentSize) const;
    bool getIntegerContent(qint64 index, const Asn1Tag &expected, qint32 *out) const;
    bool getConstructed(qint64 index, const Asn1Tag &expected, Asn1ArgList *out) const;

    QList<qint64> m_offsets;
    QByteArray m_data;
};
