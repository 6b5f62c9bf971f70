/*
 * Keeps one counter per key and sorts pointers to them on request; a later add() changes the
 * totals behind such a list without reordering it.
 */
#include "prime/KeyCounters.h"

#include <algorithm>

void KeyCounters::add(int key, qint64 amount)
{
    // An existing key keeps its counter and sums.
    m_counters.try_emplace(key, key).first->second.add(amount);
}

QList<const KeyCounter *> KeyCounters::sortedCounters() const
{
    QList<const KeyCounter *> counters;
    counters.reserve(qsizetype(m_counters.size()));
    for (const auto &entry : m_counters) {
        counters.append(&entry.second);
    }
    std::sort(counters.begin(), counters.end(),
        [](const KeyCounter *a, const KeyCounter *b) { return a->total() > b->total(); });
    return counters;
}

void KeyCounters::clear()
{
    m_counters.clear();
}
