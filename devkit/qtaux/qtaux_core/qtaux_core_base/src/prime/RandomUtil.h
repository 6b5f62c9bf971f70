#pragma once

#include <QByteArray>

// Random bytes and random decisions from the operating system's cryptographic generator,
// so that identifiers, tokens and keys cannot be predicted from earlier outputs. Safe to
// call from any thread.
class RandomUtil
{
public:
    // size random bytes; empty for a size of 0 or less.
    static QByteArray randomBytes(int size);

    // True with the given probability, clamped to 0..1 (NaN counts as 0): 0 is never true,
    // 1 is always true.
    static bool chance(double probability);
};
