#pragma once

#include "serialization/ArgType.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The print form of ArgList elements, used by ArgList::toString only.
namespace arg_list_impl {

// Text of one element from its tag and its payload (the bytes after the tag byte). Only what
// is printed is read: a list of millions of values, a long byte array or text, or a nested
// list of millions of elements costs about as much as its shown part. Texts longer than
// ArgList::MaxPrintLength are cut there with " .." appended.
QString elementText(ArgType type, const char *payload, qint64 payloadSize);

// The print form of the serialised elements in data[0, size) ("ArgList[...]"), adding
// elements until the text passes ArgList::MaxPrintLength and then " .. N more". The elements
// must be complete; a malformed rest prints as "?".
QString listText(const char *data, qint64 size);

// Where the element starting at data[position] ends, without looking into nested lists; -1
// when it does not end by `end` or its tag or a length is invalid.
qint64 elementEnd(const char *data, qint64 position, qint64 end);

// Typed lists print as their value type's name, "List(", the count, ")[", the values and
// "]"; more than seven values are cut to the first three, " .. " and the last three.
QString int8ListText(const QList<qint8> &values);
QString uint8ListText(const QList<quint8> &values);
QString int16ListText(const QList<qint16> &values);
QString uint16ListText(const QList<quint16> &values);
QString int32ListText(const QList<qint32> &values);
QString uint32ListText(const QList<quint32> &values);
QString int64ListText(const QList<qint64> &values);
QString uint64ListText(const QList<quint64> &values);
QString floatListText(const QList<float> &values);
QString doubleListText(const QList<double> &values);

// A byte array prints as the Int8 list of its bytes under the name ByteArray:
// ByteArray(3)[1, -2, 3].
QString byteArrayText(const QByteArray &bytes);

} // namespace arg_list_impl
