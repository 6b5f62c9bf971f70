/*
 * Turns list elements into readable text, either from serialised bytes or from typed Qt lists. For
 * serialised data control starts in listText, where listTextAtDepth walks the bytes: elementEnd
 * finds where an element ends, elementTextAtDepth prints the payload between the tag and that end,
 * and a nested list leads back into listTextAtDepth one level deeper. Numbers in the payload are
 * little-endian, and lengths are worked out in 64 bits so that a count near the 32-bit limit does
 * not wrap. No state is kept between calls; a payload too short for its kind prints with a
 * question mark.
 */
#include "serialization/impl/ArgListPrinter.h"

#include "serialization/ArgList.h"

#include <QtEndian>

#include <bit>
#include <cmath>

namespace arg_list_impl {

namespace {

// Up to 7 values print whole; from 8 on, 3 + 3 values print and at least two are left out. Twice
// ValuesShownAtEachEnd must not exceed 8, the smallest count that is cut, or the two ends would
// overlap.
constexpr qsizetype MaxValuesShownWhole = 7;
constexpr qsizetype ValuesShownAtEachEnd = 3;

// Width in bytes of one value of a counted kind, 0 for the other kinds.
int countedValueWidth(ArgType type)
{
    // Keep this in step with the counted group in elementEnd: a kind listed there but missing here
    // gets width 0 and seems to end right after its count. ArgList is the exception and gets its
    // width there.
    switch (type.value()) {
    case ArgType::Int8List:
    case ArgType::UInt8List:
    case ArgType::ByteArray:
    case ArgType::String:
        return 1;
    case ArgType::Int16List:
    case ArgType::UInt16List:
        return 2;
    case ArgType::Int32List:
    case ArgType::UInt32List:
    case ArgType::FloatList:
        return 4;
    case ArgType::Int64List:
    case ArgType::UInt64List:
    case ArgType::DoubleList:
        return 8;
    default:
        return 0;
    }
}

// For -0.0 the comparison with 0.0 holds and the sign bit is set, so the result is "-0". Other
// negative numbers reach the last line, where the framework writes the sign itself.
QString floatingText(double value)
{
    // Six significant digits in general format, as %.6g gives it, independent of the locale.
    // The framework drops the sign of a negative zero and of a negative NaN; %.6g keeps it.
    if ((value == 0.0 || std::isnan(value)) && std::signbit(value))
        return QLatin1Char('-') + QString::number(-value, 'g', 6);
    return QString::number(value, 'g', 6);
}

// The overloads let the templates below call valueText on their value type T: integers print in
// decimal, float and double go through floatingText.
QString valueText(qint64 value)
{
    return QString::number(value);
}

QString valueText(quint64 value)
{
    return QString::number(value);
}

QString valueText(qint32 value)
{
    return QString::number(value);
}

QString valueText(quint32 value)
{
    return QString::number(value);
}

QString valueText(qint16 value)
{
    return QString::number(value);
}

QString valueText(quint16 value)
{
    return QString::number(value);
}

// The value is promoted to an integer before it is printed, so -5 gives "-5" and not a character.
QString valueText(qint8 value)
{
    return QString::number(value);
}

QString valueText(quint8 value)
{
    return QString::number(value);
}

QString valueText(float value)
{
    return floatingText(double(value));
}

QString valueText(double value)
{
    return floatingText(value);
}

// typeName is the value type alone, as "List(" is added here, while countedListText takes the
// whole name. The values 1 to 8 as Int8 print as Int8List(8)[1, 2, 3 .. 6, 7, 8].
template<typename T> QString typedListText(const char *typeName, const QList<T> &values)
{
    const qsizetype count = values.size();
    QString text = QLatin1StringView(typeName) + QStringLiteral("List(") + QString::number(count)
        + QStringLiteral(")[");
    const auto appendRange = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            // Compared with from and not with 0, so that the second range starts without a comma
            // right after " .. ".
            if (i > from)
                text += QStringLiteral(", ");
            text += valueText(values.at(i));
        }
    };
    if (count <= MaxValuesShownWhole) {
        appendRange(0, count);
    } else {
        appendRange(0, ValuesShownAtEachEnd);
        text += QStringLiteral(" .. ");
        appendRange(count - ValuesShownAtEachEnd, count);
    }
    text += QLatin1Char(']');
    return text;
}

// Values follow a one-byte tag and may lie at odd addresses; qFromLittleEndian needs no alignment.
// Floating-point values are read as integers of the same width, whose bits are then taken over
// unchanged.
template<typename T> T readValue(const char *at)
{
    if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<float>(qFromLittleEndian<quint32>(at));
    else if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<double>(qFromLittleEndian<quint64>(at));
    else
        return qFromLittleEndian<T>(at);
}

// The same text as typedListText, read straight from a counted payload: only the shown values
// are read, so its cost does not grow with the count.
template<typename T> QString countedListText(ArgType type, const char *typeName, const char *payload, qint64 payloadSize)
{
    if (payloadSize < 4)
        return type.name() + QStringLiteral("[?]");
    const qint64 count = qFromLittleEndian<qint32>(payload);
    // The product is taken in 64 bits: 0x20000000 doubles need 2^32 bytes, which would be 0 in 32
    // bits and pass the check. Bytes behind the last value are tolerated.
    if (count < 0 || 4 + count * qint64(sizeof(T)) > payloadSize)
        return type.name() + QStringLiteral("[?]");
    const char *values = payload + 4;
    QString text = QLatin1StringView(typeName) + QStringLiteral("(") + QString::number(count) + QStringLiteral(")[");
    const auto appendRange = [&](qint64 from, qint64 to) {
        for (qint64 i = from; i < to; ++i) {
            if (i > from)
                text += QStringLiteral(", ");
            // The address comes straight from the index, so the last three values are reached
            // without passing over the middle.
            text += valueText(readValue<T>(values + i * qint64(sizeof(T))));
        }
    };
    if (count <= MaxValuesShownWhole) {
        appendRange(0, count);
    } else {
        appendRange(0, ValuesShownAtEachEnd);
        text += QStringLiteral(" .. ");
        appendRange(count - ValuesShownAtEachEnd, count);
    }
    text += QLatin1Char(']');
    return text;
}

// Reads count signed 32-bit numbers; false when the payload is too short.
bool readInt32s(const char *payload, qint64 payloadSize, int count, qint32 *out)
{
    // The array at out needs room for count numbers and stays unwritten on failure. A Rect, for
    // example, needs 4 * 4 = 16 bytes.
    if (payloadSize < qint64(count) * 4)
        return false;
    for (int i = 0; i < count; ++i)
        out[i] = qFromLittleEndian<qint32>(payload + 4 * i);
    return true;
}

template<typename T> QString scalarText(ArgType type, const char *payload, qint64 payloadSize)
{
    // Gives, for example, UInt16:7, or UInt16:? when fewer than two bytes are there.
    if (payloadSize < qint64(sizeof(T)))
        return type.name() + QStringLiteral(":?");
    return type.name() + QLatin1Char(':') + valueText(readValue<T>(payload));
}

// The length of a counted byte payload; -1 when the payload does not hold it.
qint64 countedBytesLength(const char *payload, qint64 payloadSize)
{
    // Callers read their bytes from payload + 4 on, which the check of 4 + length below covers.
    // Length 0 is valid, hence -1 for failure.
    if (payloadSize < 4)
        return -1;
    const qint64 length = qFromLittleEndian<qint32>(payload);
    if (length < 0 || 4 + length > payloadSize)
        return -1;
    return length;
}

// UTF-8 text of which at most enough bytes are decoded to fill the print limit: a UTF-8
// sequence of n bytes gives at least n / 4 UTF-16 units, so a longer text still comes out
// longer than the limit and gets cut there.
QString boundedUtf8Text(const char *utf8, qint64 length)
{
    // At least (4 * MaxPrintLength + 4) / 4 = MaxPrintLength + 1 units come out, enough to make
    // cutText act. The byte limit may split the last sequence, but its damaged end lies behind the
    // print limit and is cut away.
    const qint64 decoded = qMin(length, 4 * ArgList::MaxPrintLength + 4);
    return QString::fromUtf8(utf8, decoded);
}

QString stringListText(ArgType type, const char *payload, qint64 payloadSize)
{
    const QString failed = type.name() + QStringLiteral("[?]");
    if (payloadSize < 4)
        return failed;
    const qint64 count = qFromLittleEndian<qint32>(payload);
    QString text = type.name() + QLatin1Char('[');
    qint64 p = 4;
    // A count of zero or below skips the loop and prints empty brackets, in line with elementEnd,
    // which accepts such a count.
    for (qint64 i = 0; i < count; ++i) {
        // One bad item rejects the whole list, including the items already added to the text. A
        // count that is too large ends here as well, once no length field is left.
        if (p + 4 > payloadSize)
            return failed;
        const qint64 length = qFromLittleEndian<qint32>(payload + p);
        if (length < 0 || p + 4 + length > payloadSize)
            return failed;
        // The rest is only checked, not printed: the caller cuts the text anyway.
        if (text.size() <= ArgList::MaxPrintLength) {
            if (i > 0)
                text += QStringLiteral(", ");
            text += boundedUtf8Text(payload + p + 4, length);
        }
        p += 4 + length;
    }
    return text + QLatin1Char(']');
}

// A cut text is MaxPrintLength + 3 characters long. Cutting it again changes nothing, as the " .."
// is removed and put back; listTextAtDepth relies on this when it cuts texts that were cut before.
QString cutText(QString text)
{
    if (text.size() > ArgList::MaxPrintLength) {
        text.truncate(ArgList::MaxPrintLength);
        text += QStringLiteral(" ..");
    }
    return text;
}

} // namespace

QString int8ListText(const QList<qint8> &values)
{
    return typedListText("Int8", values);
}

QString uint8ListText(const QList<quint8> &values)
{
    return typedListText("UInt8", values);
}

QString int16ListText(const QList<qint16> &values)
{
    return typedListText("Int16", values);
}

QString uint16ListText(const QList<quint16> &values)
{
    return typedListText("UInt16", values);
}

QString int32ListText(const QList<qint32> &values)
{
    return typedListText("Int32", values);
}

QString uint32ListText(const QList<quint32> &values)
{
    return typedListText("UInt32", values);
}

QString int64ListText(const QList<qint64> &values)
{
    return typedListText("Int64", values);
}

QString uint64ListText(const QList<quint64> &values)
{
    return typedListText("UInt64", values);
}

QString floatListText(const QList<float> &values)
{
    return typedListText("Float", values);
}

QString doubleListText(const QList<double> &values)
{
    return typedListText("Double", values);
}

QString byteArrayText(const QByteArray &bytes)
{
    // The bytes are taken as signed, so 0xFF prints as -1, the same as in a serialised ByteArray
    // element. The 8 below is the length of "Int8List" and has to follow that name.
    const QList<qint8> values(reinterpret_cast<const qint8 *>(bytes.constData()),
        reinterpret_cast<const qint8 *>(bytes.constData()) + bytes.size());
    // "Int8List(n)[...]" becomes "ByteArray(n)[...]".
    return QStringLiteral("ByteArray") + int8ListText(values).mid(8);
}

namespace {

// Declared ahead because this function and elementTextAtDepth call each other.
QString listTextAtDepth(const char *data, qint64 size, int depth);

// Nested lists print down to the depth a parse accepts: a writer can build deeper ones, and
// the printer must not recurse without end on them.
QString elementTextAtDepth(ArgType type, const char *payload, qint64 payloadSize, int depth)
{
    // listTextAtDepth passes complete payloads, but elementText hands its arguments straight in,
    // so the cases check the size themselves before they read.
    const QString name = type.name();
    switch (type.value()) {
    case ArgType::Bool:
        if (payloadSize < 1)
            return name + QStringLiteral(":?");
        return name + (payload[0] != 0 ? QStringLiteral(":true") : QStringLiteral(":false"));
    case ArgType::Int8:
        return scalarText<qint8>(type, payload, payloadSize);
    case ArgType::UInt8:
        return scalarText<quint8>(type, payload, payloadSize);
    case ArgType::Int16:
        return scalarText<qint16>(type, payload, payloadSize);
    case ArgType::UInt16:
        return scalarText<quint16>(type, payload, payloadSize);
    case ArgType::Int32:
        return scalarText<qint32>(type, payload, payloadSize);
    case ArgType::UInt32:
        return scalarText<quint32>(type, payload, payloadSize);
    case ArgType::Int64:
        return scalarText<qint64>(type, payload, payloadSize);
    case ArgType::UInt64:
        return scalarText<quint64>(type, payload, payloadSize);
    case ArgType::Float:
        return scalarText<float>(type, payload, payloadSize);
    case ArgType::Double:
        return scalarText<double>(type, payload, payloadSize);
    case ArgType::Int8List:
        return countedListText<qint8>(type, "Int8List", payload, payloadSize);
    case ArgType::UInt8List:
        return countedListText<quint8>(type, "UInt8List", payload, payloadSize);
    case ArgType::Int16List:
        return countedListText<qint16>(type, "Int16List", payload, payloadSize);
    case ArgType::UInt16List:
        return countedListText<quint16>(type, "UInt16List", payload, payloadSize);
    case ArgType::Int32List:
        return countedListText<qint32>(type, "Int32List", payload, payloadSize);
    case ArgType::UInt32List:
        return countedListText<quint32>(type, "UInt32List", payload, payloadSize);
    case ArgType::Int64List:
        return countedListText<qint64>(type, "Int64List", payload, payloadSize);
    case ArgType::UInt64List:
        return countedListText<quint64>(type, "UInt64List", payload, payloadSize);
    case ArgType::FloatList:
        return countedListText<float>(type, "FloatList", payload, payloadSize);
    case ArgType::DoubleList:
        return countedListText<double>(type, "DoubleList", payload, payloadSize);
    case ArgType::ArgList: {
        const qint64 length = countedBytesLength(payload, payloadSize);
        if (length < 0)
            return name + QStringLiteral("[?]");
        // Counting starts at 0 for the outer call, so lists at depths 0 to MaxNestingDepth are
        // opened and the next one prints as "[?]".
        if (depth >= ArgList::MaxNestingDepth)
            return name + QStringLiteral("[?]");
        return listTextAtDepth(payload + 4, length, depth + 1);
    }
    case ArgType::ByteArray:
        // Printed as the Int8 list of its bytes under the name ByteArray.
        return countedListText<qint8>(type, "ByteArray", payload, payloadSize);
    case ArgType::String: {
        const qint64 length = countedBytesLength(payload, payloadSize);
        if (length < 0)
            return name + QStringLiteral("[?]");
        // The name and the opening bracket count towards the limit, and a text that is cut loses
        // its closing bracket.
        return cutText(name + QLatin1Char('[') + boundedUtf8Text(payload + 4, length) + QLatin1Char(']'));
    }
    case ArgType::StringList:
        return cutText(stringListText(type, payload, payloadSize));
    case ArgType::Point:
    case ArgType::Size: {
        qint32 v[2];
        if (!readInt32s(payload, payloadSize, 2, v))
            return name + QStringLiteral("[?]");
        return name + QLatin1Char('[') + QString::number(v[0]) + QStringLiteral(", ") + QString::number(v[1])
            + QLatin1Char(']');
    }
    case ArgType::Rect: {
        // The last two numbers are joined by an x: 10, 20, 640, 480 print as [10, 20, 640x480]
        // after the name.
        qint32 v[4];
        if (!readInt32s(payload, payloadSize, 4, v))
            return name + QStringLiteral("[?]");
        return name + QLatin1Char('[') + QString::number(v[0]) + QStringLiteral(", ") + QString::number(v[1])
            + QStringLiteral(", ") + QString::number(v[2]) + QLatin1Char('x') + QString::number(v[3])
            + QLatin1Char(']');
    }
    default:
        return name + QStringLiteral(":?");
    }
}

} // namespace

QString elementText(ArgType type, const char *payload, qint64 payloadSize)
{
    return elementTextAtDepth(type, payload, payloadSize, 0);
}

// Fixed-size kinds just move p forward without reading; the last line turns a step past end into
// -1. For the bytes 04 01 with end 2, p goes to 1 and then to 3, so the result is -1.
qint64 elementEnd(const char *data, qint64 position, qint64 end)
{
    qint64 p = position;
    if (p >= end)
        return -1;
    // A tag byte of 0x80 or more becomes negative here; fromInt gives Invalid for it and the
    // default case rejects it.
    const ArgType type = ArgType::fromInt(static_cast<qint8>(data[p]));
    p += 1;
    switch (type.value()) {
    case ArgType::Bool:
    case ArgType::Int8:
    case ArgType::UInt8:
        p += 1;
        break;
    case ArgType::Int16:
    case ArgType::UInt16:
        p += 2;
        break;
    case ArgType::Int32:
    case ArgType::UInt32:
    case ArgType::Float:
        p += 4;
        break;
    case ArgType::Int64:
    case ArgType::UInt64:
    case ArgType::Double:
    case ArgType::Point:
    case ArgType::Size:
        p += 8;
        break;
    case ArgType::Rect:
        p += 16;
        break;
    case ArgType::Int8List:
    case ArgType::UInt8List:
    case ArgType::ByteArray:
    case ArgType::String:
    case ArgType::ArgList:
    case ArgType::Int16List:
    case ArgType::UInt16List:
    case ArgType::Int32List:
    case ArgType::UInt32List:
    case ArgType::FloatList:
    case ArgType::Int64List:
    case ArgType::UInt64List:
    case ArgType::DoubleList: {
        // Checked before the count is read; the comparison in the last line would come too late
        // for that.
        if (p + 4 > end)
            return -1;
        const qint64 count = qFromLittleEndian<qint32>(data + p);
        if (count < 0)
            return -1;
        // A nested list stores its length in bytes, hence width 1. countedValueWidth gives 0 for
        // it, which would make the list end at its header and its elements look like siblings.
        const qint64 width = type == ArgType::ArgList ? 1 : countedValueWidth(type);
        p += 4 + count * width;
        break;
    }
    case ArgType::StringList: {
        if (p + 4 > end)
            return -1;
        const qint64 count = qFromLittleEndian<qint32>(data + p);
        p += 4;
        // A negative count means no items, unlike in the counted kinds above. A huge count needs
        // no check of its own: an item takes at least four bytes, so the walk soon runs into end.
        for (qint64 i = 0; i < count; ++i) {
            if (p + 4 > end)
                return -1;
            const qint64 length = qFromLittleEndian<qint32>(data + p);
            if (length < 0)
                return -1;
            p += 4 + length;
        }
        break;
    }
    default:
        // Invalid and the kinds without a defined payload.
        return -1;
    }
    return p <= end ? p : -1;
}

namespace {

QString listTextAtDepth(const char *data, qint64 size, int depth)
{
    QString text = QStringLiteral("ArgList[");
    qint64 p = 0;
    for (qsizetype i = 0; p < size; ++i) {
        // Tested before an element is added, so the last one added may carry the text past the
        // limit, by no more than its own cut length.
        if (text.size() > ArgList::MaxPrintLength) {
            // Only counted, not printed.
            qint64 more = 0;
            // A -1 from elementEnd ends this loop after it has been counted, so a malformed rest
            // adds one to the number.
            while (p >= 0 && p < size) {
                p = elementEnd(data, p, size);
                ++more;
            }
            text += QStringLiteral(" .. ") + QString::number(more) + QStringLiteral(" more");
            break;
        }
        if (i > 0)
            text += QStringLiteral(", ");
        const qint64 next = elementEnd(data, p, size);
        // Without an end there is no start for the next element, so the walk stops here and keeps
        // what was printed so far.
        if (next < 0) {
            text += QLatin1Char('?');
            break;
        }
        const ArgType type = ArgType::fromInt(static_cast<qint8>(data[p]));
        // The tag is skipped: for 02 05 at p = 0, next is 2 and the payload is 2 - 0 - 1 = 1 byte
        // long.
        text += cutText(elementTextAtDepth(type, data + p + 1, next - p - 1, depth));
        p = next;
    }
    text += QLatin1Char(']');
    return text;
}

} // namespace

QString listText(const char *data, qint64 size)
{
    return listTextAtDepth(data, size, 0);
}

} // namespace arg_list_impl
