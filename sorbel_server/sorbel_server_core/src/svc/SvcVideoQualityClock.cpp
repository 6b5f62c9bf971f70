/*
 * Truncates the steady clock's time since its epoch to whole milliseconds.
 */
#include "svc/SvcVideoQualityClock.h"

#include <chrono>

qint64 SvcVideoQualityClock::nowInMillis() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
