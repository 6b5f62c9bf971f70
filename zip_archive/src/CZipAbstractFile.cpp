#include "CZipAbstractFile.h"

bool CZipAbstractFile::open(const QString &, quint32, ErrorMode)
{
    return false;
}

quint64 CZipAbstractFile::seekToBegin()
{
    return seek(0, Begin);
}

quint64 CZipAbstractFile::seekToEnd()
{
    return seek(0, End);
}

quint64 CZipAbstractFile::safeSeek(quint64 offset, bool fromBeginning)
{
    constexpr quint64 TopBit = quint64(1) << 63;
    if (offset & TopBit) {
        offset = length() - offset;
        fromBeginning = !fromBeginning;
    }
    // Both conversions are modulo 2^64: an offset that still has its top bit set becomes a
    // negative offset, which the file refuses.
    if (fromBeginning)
        return seek(static_cast<qint64>(offset), Begin);
    return seek(static_cast<qint64>(quint64(0) - offset), End);
}
