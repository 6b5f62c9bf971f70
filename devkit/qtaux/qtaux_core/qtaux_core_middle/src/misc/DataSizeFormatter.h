#pragma once

#include <QString>

// Data sizes in units of 1024 for diagnostic texts: 999B, 0.97KB, 1.50KB, 10.5KB, 100KB.
class DataSizeFormatter
{
public:
    // The size with at most three significant digits, truncated, never rounded. A negative
    // size is logged and shown as 0B.
    static QString format(qint64 dataSize);

    // "B", "KB", "MB", "GB", "TB", "PB", "EB" for 0 to 6, "?" otherwise.
    static QString unitName(int index);
};
