#pragma once

#include <QString>

// Text to number with strict range checks. The text is converted with QString's integer
// conversion in the given base, whose rules on blanks, signs and prefixes apply unchanged.
// The target is written only on success.
class ConvertUtil
{
public:
    static bool toUInt8(const QString &text, quint8 *out, int base);
    static bool toUInt16(const QString &text, quint16 *out, int base);
    static bool toInt64(const QString &text, qint64 *out, int base);
};
