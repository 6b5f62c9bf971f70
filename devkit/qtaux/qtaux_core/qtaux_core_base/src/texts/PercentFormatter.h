#pragma once

#include <QString>

// Writes a share of a whole as a percentage with two decimals, for progress lines in logs.
class PercentFormatter
{
public:
    // part / total as a percentage rounded half away from zero to two decimals: 33.33%,
    // 50.00%, -50.00%. A total of 0 gives "00.00%". Shares of 10000 percent and more keep six
    // significant digits only.
    static QString format(double part, double total);
};
