#pragma once

#include <QtGlobal>

// The clock an SvcVideoQualityManager measures its intervals and send times with:
// milliseconds of a monotonic clock, counted from an arbitrary start and never going back.
// Only differences of its readings mean something. This one reads the system's steady
// clock; tests give a manager a clock of their own that they step.
class SvcVideoQualityClock
{
public:
    virtual ~SvcVideoQualityClock() = default;

    virtual qint64 nowInMillis() const;
};
