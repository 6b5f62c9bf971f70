#pragma once

#include <QString>

// Compact duration texts for diagnostics: 1d:1h:1m:1s:1z, 1s:0z, 500z, -1s:500z.
class DurationFormatter
{
public:
    // Days, hours, minutes, seconds and milliseconds from the largest non-zero unit down;
    // the empty text for 0.
    static QString format(qint64 milliseconds);
};
