#pragma once

#include "serialization/ArgType.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// An ordered list of typed values, held in its serialised form: each element is a one-byte
// type tag (ArgType) followed by its little-endian payload. It is the argument format of
// every protocol message and of every stored property blob, so its bytes are fixed.
//
// Beside the bytes the list keeps the position of each element's tag byte, so any element
// is read by its position without walking the list. Copies share their storage until one
// of them changes.
class ArgList
{
public:
    // Nested lists deeper than this (the outermost list being level 0) fail to parse.
    static constexpr int MaxNestingDepth = 32;
    // toString stops adding elements once its text passes this many characters.
    static constexpr qsizetype MaxPrintLength = 64 * 1024;
    // The largest serialised list: lengths and counts are signed 32-bit, and the parser
    // refuses larger data.
    static constexpr qint64 MaxByteSize = 2147483647;

    ArgList() = default;

    // Number of elements.
    qsizetype size() const { return m_index.size(); }
    bool isEmpty() const { return m_index.isEmpty(); }

    // Type of the element at index; Invalid for an index outside the list.
    ArgType typeAt(qsizetype index) const;

    // Writers: each appends one element and returns true. An element that would make the
    // serialised list longer than MaxByteSize is refused instead, since its length, count or
    // position could not be represented: the writer logs it at Critical, leaves the list
    // unchanged and returns false.
    bool appendBool(bool value);
    bool appendInt8(qint8 value);
    bool appendInt16(qint16 value);
    bool appendUInt16(quint16 value);
    bool appendInt32(qint32 value);
    bool appendUInt32(quint32 value);
    bool appendInt64(qint64 value);
    bool appendDouble(double value);
    bool appendInt8List(const QList<qint8> &values);
    bool appendInt16List(const QList<qint16> &values);
    bool appendInt64List(const QList<qint64> &values);
    bool appendArgList(const ArgList &list);
    bool appendByteArray(const QByteArray &bytes);
    bool appendString(const QString &text);
    bool appendStringList(const QStringList &texts);
    bool appendSize(QSize size);

    // Getters: false, with *out untouched, for an index outside the list or an element of
    // another kind. Kinds are never converted.
    bool getBool(qsizetype index, bool *out) const;
    bool getInt8(qsizetype index, qint8 *out) const;
    bool getInt16(qsizetype index, qint16 *out) const;
    bool getUInt16(qsizetype index, quint16 *out) const;
    bool getInt32(qsizetype index, qint32 *out) const;
    bool getUInt32(qsizetype index, quint32 *out) const;
    bool getInt64(qsizetype index, qint64 *out) const;
    bool getDouble(qsizetype index, double *out) const;
    bool getInt8List(qsizetype index, QList<qint8> *out) const;
    bool getInt16List(qsizetype index, QList<qint16> *out) const;
    bool getUInt16List(qsizetype index, QList<quint16> *out) const;
    bool getInt64List(qsizetype index, QList<qint64> *out) const;
    bool getArgList(qsizetype index, ArgList *out) const;
    bool getByteArray(qsizetype index, QByteArray *out) const;
    bool getString(qsizetype index, QString *out) const;
    bool getStringList(qsizetype index, QStringList *out) const;
    bool getSize(qsizetype index, QSize *out) const;

    // The serialised bytes, shared, not copied.
    QByteArray toByteArray() const { return m_bytes; }

    // Parses data. On success *out holds data (shared) and its element index and the result
    // is true; on failure *out is unchanged. Nothing is logged.
    static bool fromByteArray(const QByteArray &data, ArgList *out);
    // The same, but data holding more than maxElementCount elements (nested ones not
    // counted) fails before more index is built: for lists whose legitimate length is known.
    static bool fromByteArray(const QByteArray &data, ArgList *out, qsizetype maxElementCount);

    // Number of values of the counted element at index (the values of a typed list, the
    // bytes of a byte array or text, the texts of a text list), read without copying them;
    // -1 for an index outside the list or an element of another kind.
    qint64 valueCountAt(qsizetype index) const;

    // Cuts the element at index out of the bytes; false, with no change, for a bad index.
    bool removeAt(qsizetype index);
    bool removeLast();
    void clear();

    // One line for log messages: ArgList[Bool:true, Int8:-5, String[ab]].
    QString toString() const;
    // The print form of the element at index as toString shows it; empty for a bad index.
    // Its cost is bounded by MaxPrintLength, not by the element's size.
    QString elementToString(qsizetype index) const;

    friend bool operator==(const ArgList &a, const ArgList &b) { return a.m_bytes == b.m_bytes; }
    friend bool operator!=(const ArgList &a, const ArgList &b) { return !(a == b); }

private:
    // Position of the payload of the element at index when it has the given tag, else -1.
    qint64 payloadPosition(qsizetype index, ArgType type) const;
    // Appends the tag byte and room for the payload; returns where the payload goes, or
    // null (logged, nothing appended) when the element would not fit MaxByteSize.
    char *beginElement(ArgType type, qint64 payloadSize);
    template<typename T> bool appendScalar(ArgType type, T value);
    template<typename T> bool appendCountedValues(ArgType type, const QList<T> &values);
    bool appendCountedBytes(ArgType type, const QByteArray &bytes);

    QByteArray m_bytes;
    // Where each element starts. Offsets fit 32 bits (a list larger than 2^31 bytes is not
    // parsed), which halves the index of a list of many small elements.
    QList<quint32> m_index;
};
