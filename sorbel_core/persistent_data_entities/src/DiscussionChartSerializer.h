#pragma once

#include "DiscussionChart.h"

#include <QByteArray>

// The byte form of a discussion chart, kept in the storage cache's snapshot: an ArgList of
// the room id (Int64), the top-level ids (Int64List) and the two maps, each a ByteArray
// holding an ArgList of (key, value) pairs in ascending key order.
class DiscussionChartSerializer
{
public:
    DiscussionChartSerializer() = delete;

    // Empty for the null chart.
    static QByteArray toByteArray(const DiscussionChart &chart);
    static QByteArray toByteArray(const DiscussionChart::DiscussionMap &discussionMap);
    static QByteArray toByteArray(const DiscussionChart::CreationTimeMap &creationTimeMap);

    // The chart, or the null chart for empty bytes (silently) and for any failure (logged at
    // Critical once).
    static DiscussionChart fromByteArray(const QByteArray &bytes);
    // The map readers write *out only on success; a failure is logged at Critical.
    static bool fromByteArray(const QByteArray &bytes, DiscussionChart::DiscussionMap *out);
    static bool fromByteArray(const QByteArray &bytes, DiscussionChart::CreationTimeMap *out);
};
