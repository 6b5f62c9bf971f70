/*
 * Each conversion parses into a local value and copies it to the target after the checks have
 * passed.
 */
#include "prime/ConvertUtil.h"

bool ConvertUtil::toUInt8(const QString &text, quint8 *out, int base)
{
    bool ok = false;
    const ushort value = text.toUShort(&ok, base);
    // toUShort accepts values up to 65535, so the 8-bit limit needs its own test: decimal "256"
    // parses but is refused.
    if (!ok || value > 255) {
        return false;
    }
    *out = quint8(value);
    return true;
}

bool ConvertUtil::toUInt16(const QString &text, quint16 *out, int base)
{
    bool ok = false;
    const ushort value = text.toUShort(&ok, base);
    if (!ok) {
        return false;
    }
    *out = value;
    return true;
}

bool ConvertUtil::toInt64(const QString &text, qint64 *out, int base)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, base);
    if (!ok) {
        return false;
    }
    *out = value;
    return true;
}
