/*
 * Maps type codes to names and raw integers to valid codes. Both directions rely on the codes
 * being contiguous from 0.
 */
#include "serialization/ArgType.h"

#include <array>

namespace {

// Indexed by the code itself, so the order must match ArgType::Value: String is 26 and its name
// stands at index 26.
constexpr std::array<const char *, 36> kNames = {
    "Invalid",
    "Bool",
    "Int8",
    "UInt8",
    "Int16",
    "UInt16",
    "Int32",
    "UInt32",
    "Int64",
    "UInt64",
    "Float",
    "Double",
    "Int8List",
    "UInt8List",
    "Int16List",
    "UInt16List",
    "Int32List",
    "UInt32List",
    "Int64List",
    "UInt64List",
    "FloatList",
    "DoubleList",
    "ArgList",
    "BitArray",
    "ByteArray",
    "ByteArrayList",
    "String",
    "StringList",
    "Point",
    "PointF",
    "Size",
    "SizeF",
    "Line",
    "LineF",
    "Rect",
    "RectF",
};

} // namespace

ArgType ArgType::fromInt(int value)
{
    // RectF is the upper bound, so a code added after it is turned into Invalid until this test
    // changes.
    if (value < Bool || value > RectF)
        return ArgType(Invalid);
    return ArgType(static_cast<Value>(value));
}

QString ArgType::name() const
{
    // The constructor takes a Value unchecked, so a cast number can lie outside the table.
    if (m_value < 0 || m_value >= static_cast<qint32>(kNames.size()))
        return QString::number(m_value);
    return QString::fromLatin1(kNames[static_cast<size_t>(m_value)]);
}
