#pragma once

#include <QList>

#include <algorithm>

// Helpers of the entity sets: a QList kept ascending by a key taken from each element, at
// most one element per key. keyOf maps an element to its key (any type with operator<).
namespace sorted_entity_list {

template<typename T, typename Key, typename KeyOf>
typename QList<T>::const_iterator lowerBound(const QList<T> &list, const Key &key, KeyOf keyOf)
{
    return std::lower_bound(list.cbegin(), list.cend(), key,
        [&keyOf](const T &element, const Key &value) { return keyOf(element) < value; });
}

// Index of the element with the key, or -1.
template<typename T, typename Key, typename KeyOf>
qsizetype indexOf(const QList<T> &list, const Key &key, KeyOf keyOf)
{
    const auto it = lowerBound(list, key, keyOf);
    if (it == list.cend() || key < keyOf(*it))
        return -1;
    return it - list.cbegin();
}

// Appends when the key is above the last one (the common case), replaces the element with
// the same key, or inserts at its place.
template<typename T, typename KeyOf> void insertOrReplace(QList<T> *list, const T &element, KeyOf keyOf)
{
    const auto key = keyOf(element);
    if (list->isEmpty() || keyOf(list->constLast()) < key) {
        list->append(element);
        return;
    }
    if (!(key < keyOf(list->constLast()))) {
        list->last() = element;
        return;
    }
    const auto it = lowerBound(*list, key, keyOf);
    const qsizetype index = it - list->cbegin();
    if (!(key < keyOf(*it)))
        (*list)[index] = element;
    else
        list->insert(index, element);
}

// Removes the element with the key; false when there is none.
template<typename T, typename Key, typename KeyOf>
bool removeByKey(QList<T> *list, const Key &key, KeyOf keyOf)
{
    const qsizetype index = indexOf(*list, key, keyOf);
    if (index < 0)
        return false;
    list->removeAt(index);
    return true;
}

// Sorts by key and keeps one element per key.
template<typename T, typename KeyOf> void sortAndKeepOnePerKey(QList<T> *list, KeyOf keyOf)
{
    // Lists read in key order (a table walked by its key, a slice of a set) are the answer as
    // they are: looked at without being copied, and a list shared with another stays shared.
    const QList<T> &constList = *list;
    if (std::adjacent_find(constList.cbegin(), constList.cend(),
            [&keyOf](const T &a, const T &b) { return !(keyOf(a) < keyOf(b)); })
        == constList.cend())
        return;
    std::stable_sort(
        list->begin(), list->end(), [&keyOf](const T &a, const T &b) { return keyOf(a) < keyOf(b); });
    const auto newEnd = std::unique(list->begin(), list->end(),
        [&keyOf](const T &a, const T &b) { return !(keyOf(a) < keyOf(b)) && !(keyOf(b) < keyOf(a)); });
    list->erase(newEnd, list->end());
}

} // namespace sorted_entity_list
