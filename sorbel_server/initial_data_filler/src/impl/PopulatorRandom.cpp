/*
 * Turns draws of Qt's global generator into the indexes, counts and fractions that the populators
 * choose by.
 */
#include "impl/PopulatorRandom.h"

#include <QRandomGenerator>

#include <bit>

namespace initial_data_filler_impl {

qint64 randomIndex(qint64 n)
{
    if (n <= 1)
        return 0;
    // For n = 5, n - 1 is 4 and has 3 bits, so the mask is 7 and draws of 5, 6 and 7 are repeated.
    // More than half of the masked values lie below n, which keeps the loop short.
    const int bits = std::bit_width(static_cast<quint64>(n - 1));
    const quint64 mask = bits >= 64 ? ~quint64(0) : (quint64(1) << bits) - 1;
    for (;;) {
        const quint64 value = QRandomGenerator::global()->generate64() & mask;
        if (value < static_cast<quint64>(n))
            return static_cast<qint64>(value);
    }
}

qint32 randomCount(qint32 minimum, qint32 maximum)
{
    return randomCount(minimum, maximum, QRandomGenerator::global()->generate());
}

qint32 randomCount(qint32 minimum, qint32 maximum, quint32 draw)
{
    // Unsigned arithmetic throughout: the range and the sum wrap instead of overflowing.
    const quint32 range = static_cast<quint32>(maximum) + 1u - static_cast<quint32>(minimum);
    // With minimum 2 and maximum 4 the range is 3; a draw of 0x80000000 gives offset 1 and so the
    // count 3.
    const quint64 offset = (static_cast<quint64>(draw) * range) >> 32;
    return static_cast<qint32>(static_cast<quint32>(minimum) + static_cast<quint32>(offset));
}

double randomFraction()
{
    // A double holds 53 bits exactly, so nothing is rounded up and the result stays below 1.
    return static_cast<double>(QRandomGenerator::global()->generate64() >> 11) * 0x1.0p-53;
}

} // namespace initial_data_filler_impl
