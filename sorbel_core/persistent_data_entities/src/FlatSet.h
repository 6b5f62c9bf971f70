#pragma once

#include <QList>

#include <algorithm>
#include <functional>
#include <initializer_list>

// A sorted set of unique values kept in one contiguous list: binary search for lookups, an
// append fast path for values that arrive in ascending order. Used for id sets and for sets
// of enumeration values (which order by their number). Copies share the list until one of
// them changes it.
template<typename T> class FlatSet
{
public:
    using value_type = T;
    using const_iterator = typename QList<T>::const_iterator;

    FlatSet() = default;

    // The set of the list's values, in any order, repeats allowed.
    FlatSet(const QList<T> &values)
        : m_values(values)
    {
        sortAndRemoveDuplicates();
    }

    FlatSet(std::initializer_list<T> values)
        : m_values(values)
    {
        sortAndRemoveDuplicates();
    }

    // Adds value when it is absent.
    void insert(const T &value)
    {
        if (m_values.isEmpty() || m_values.constLast() < value) {
            m_values.append(value);
            return;
        }
        if (!(value < m_values.constLast()))
            return; // equal to the last element
        const auto it = lowerBound(value);
        if (it != m_values.constEnd() && !(value < *it))
            return;
        m_values.insert(it - m_values.constBegin(), value);
    }

    // Removes value; true when it was present.
    bool remove(const T &value)
    {
        const auto it = lowerBound(value);
        if (it == m_values.constEnd() || value < *it)
            return false;
        m_values.removeAt(it - m_values.constBegin());
        return true;
    }

    bool contains(const T &value) const
    {
        const auto it = lowerBound(value);
        return it != m_values.constEnd() && !(value < *it);
    }

    void clear() { m_values.clear(); }

    qsizetype size() const { return m_values.size(); }
    bool isEmpty() const { return m_values.isEmpty(); }
    const T &at(qsizetype index) const { return m_values.at(index); }
    const T &operator[](qsizetype index) const { return m_values.at(index); }
    const T &first() const { return m_values.constFirst(); }
    const T &last() const { return m_values.constLast(); }

    const_iterator begin() const { return m_values.constBegin(); }
    const_iterator end() const { return m_values.constEnd(); }
    const_iterator constBegin() const { return m_values.constBegin(); }
    const_iterator constEnd() const { return m_values.constEnd(); }

    // The values in ascending order.
    const QList<T> &values() const { return m_values; }

    // Whether the two sets are copies of one set that neither has changed since (they share
    // their list): then they hold the same values, which is told without looking at them. Two
    // sets of equal values made apart are not. A set that shares its list keeps it alive, so the
    // list cannot be freed and another set's made at the same place while one copy is held.
    bool isSharedWith(const FlatSet &other) const
    {
        return !m_values.isEmpty() && m_values.constData() == other.m_values.constData()
            && m_values.size() == other.m_values.size();
    }

    friend bool operator==(const FlatSet &a, const FlatSet &b)
    {
        // Qt 6.4 compares two lists of plain values with memcmp even when both are empty, and an
        // empty list may have no storage at all: memcmp must not be given its null pointer.
        return a.m_values.size() == b.m_values.size() && (a.m_values.isEmpty() || a.m_values == b.m_values);
    }
    friend bool operator!=(const FlatSet &a, const FlatSet &b) { return !(a == b); }

private:
    const_iterator lowerBound(const T &value) const
    {
        return std::lower_bound(m_values.constBegin(), m_values.constEnd(), value);
    }

    void sortAndRemoveDuplicates()
    {
        // Ids often arrive ascending already (a merge, an ordered query): one pass tells, and
        // such a list is kept as it is, shared with the caller's.
        const auto isAscending = [](const T &a, const T &b) { return a < b; };
        if (std::adjacent_find(m_values.cbegin(), m_values.cend(), std::not_fn(isAscending))
            == m_values.cend())
            return;
        std::sort(m_values.begin(), m_values.end());
        const auto newEnd = std::unique(
            m_values.begin(), m_values.end(), [](const T &a, const T &b) { return !(a < b) && !(b < a); });
        m_values.erase(newEnd, m_values.end());
    }

    QList<T> m_values;
};
