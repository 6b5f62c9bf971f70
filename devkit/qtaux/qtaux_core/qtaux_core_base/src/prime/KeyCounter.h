#pragma once

#include <QtGlobal>

// How often something happened for one key, and the sum of the amounts that came with it.
class KeyCounter
{
public:
    explicit KeyCounter(int key)
        : m_key(key)
    { }

    void add(qint64 amount)
    {
        ++m_count;
        m_total += amount;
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
