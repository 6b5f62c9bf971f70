#pragma once

#include <QtGlobal>
#include <QtNumeric>

#include <limits>

// How often something happened for one key, and the sum of the amounts that came with it.
class KeyCounter
{
public:
    explicit KeyCounter(int key)
        : m_key(key)
    { }

    // Count and total saturate at the limits of 64 bits instead of wrapping, so a counter
    // that reaches them still sorts among the largest.
    void add(qint64 amount)
    {
        if (m_count < std::numeric_limits<qint64>::max())
            ++m_count;
        if (qAddOverflow(m_total, amount, &m_total))
            m_total = amount > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }

    int key() const { return m_key; }
    qint64 count() const { return m_count; }
    qint64 total() const { return m_total; }
    // The total read as nanoseconds, in whole milliseconds (truncated toward zero).
    qint64 totalMilliseconds() const { return m_total / 1000000; }

private:
    int m_key;
    qint64 m_count = 0;
    qint64 m_total = 0;
};
