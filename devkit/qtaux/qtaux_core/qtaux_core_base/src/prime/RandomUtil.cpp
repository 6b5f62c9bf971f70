/*
 * Draws whole 32-bit words from the system generator and trims them to the requested bytes, or
 * compares one uniform number with a probability.
 */
#include "prime/RandomUtil.h"

#include <QRandomGenerator>

#include <cmath>
#include <cstring>
#include <vector>

QByteArray RandomUtil::randomBytes(int size)
{
    if (size <= 0) {
        return QByteArray();
    }
    // Rounded up to whole words: 5 bytes take (5 + 3) / 4 = 2 words, of which 3 bytes go unused.
    std::vector<quint32> words((size_t(size) + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    QByteArray bytes(size, Qt::Uninitialized);
    std::memcpy(bytes.data(), words.data(), size_t(size));
    return bytes;
}

bool RandomUtil::chance(double probability)
{
    if (std::isnan(probability) || probability <= 0.0) {
        return false;
    }
    if (probability >= 1.0) {
        return true;
    }
    // A uniform number in [0, 1) with 53 bits of resolution.
    const double uniform = double(QRandomGenerator::system()->generate64() >> 11) * 0x1.0p-53;
    return probability > uniform;
}
