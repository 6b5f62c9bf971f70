#pragma once

#include "prime/KeyCounter.h"

#include <QList>

#include <unordered_map>

// Counters per integer key, created on the first addition for a key. Used on one thread.
class KeyCounters
{
public:
    KeyCounters() = default;
    KeyCounters(const KeyCounters &) = delete;
    KeyCounters &operator=(const KeyCounters &) = delete;

    void add(int key, qint64 amount);

    // Every counter, largest total first (equal totals in no defined order). The pointers
    // stay owned by this object and are valid until clear() or its destruction.
    QList<const KeyCounter *> sortedCounters() const;

    void clear();

private:
    // Node-based, so a counter stays where it is while others are added.
    std::unordered_map<int, KeyCounter> m_counters;
};
