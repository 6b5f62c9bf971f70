/*
 * Converts a chart to bytes and back, with one overload for the whole chart that calls one for
 * each map. A map is written without an entry count and read until its input ends, which is why
 * each is nested as a byte array with an end of its own. A failure in the outer list or in either
 * map discards the whole chart, so callers do not get a half-filled one.
 */
#include "DiscussionChartSerializer.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

QByteArray DiscussionChartSerializer::toByteArray(const DiscussionChart &chart)
{
    // A chart of a room without messages is not null and is still written, which keeps the two
    // states apart.
    if (chart.isNull())
        return QByteArray();
    ArgList args;
    args.appendInt64(chart.roomId());
    args.appendInt64List(chart.topLevelTextMessageIds().values());
    args.appendByteArray(toByteArray(chart.discussionTextMessageIdsByTopLevelTextMessageId()));
    args.appendByteArray(toByteArray(chart.createdUtcMillisByTextMessageId()));
    return args.toByteArray();
}

QByteArray DiscussionChartSerializer::toByteArray(const DiscussionChart::DiscussionMap &discussionMap)
{
    ArgList args;
    for (auto it = discussionMap.cbegin(); it != discussionMap.cend(); ++it) {
        // The map 5 -> {9, 12} becomes two arguments: 5, then the list 9, 12.
        args.appendInt64(it.key());
        args.appendInt64List(it.value().values());
    }
    return args.toByteArray();
}

QByteArray DiscussionChartSerializer::toByteArray(const DiscussionChart::CreationTimeMap &creationTimeMap)
{
    ArgList args;
    for (auto it = creationTimeMap.cbegin(); it != creationTimeMap.cend(); ++it) {
        args.appendInt64(it.key());
        args.appendInt64(it.value());
    }
    return args.toByteArray();
}

DiscussionChart DiscussionChartSerializer::fromByteArray(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return DiscussionChart();

    ArgReader reader(bytes);
    const qint64 roomId = reader.readInt64();
    // The FlatSet constructor sorts and removes repeats, so the set is valid whatever order the
    // bytes hold.
    const FlatSet<qint64> topLevelTextMessageIds(reader.readInt64List());
    DiscussionChart::DiscussionMap discussionMap;
    // The map reader has already logged its failure, so returning here avoids a second entry.
    if (!fromByteArray(reader.readByteArray(), &discussionMap))
        return DiscussionChart();
    DiscussionChart::CreationTimeMap creationTimeMap;
    if (!fromByteArray(reader.readByteArray(), &creationTimeMap))
        return DiscussionChart();
    // Covers all the outer reads, including the room id and the top-level ids read before the
    // maps.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return DiscussionChart();
    }
    return DiscussionChart(roomId, topLevelTextMessageIds, discussionMap, creationTimeMap);
}

bool DiscussionChartSerializer::fromByteArray(const QByteArray &bytes, DiscussionChart::DiscussionMap *out)
{
    DiscussionChart::DiscussionMap map;
    ArgReader reader(bytes);
    while (reader.hasNext()) {
        const qint64 topLevelTextMessageId = reader.readInt64();
        const FlatSet<qint64> discussionTextMessageIds(reader.readInt64List());
        // Tested before the insert so that a pair cut off midway is not stored; the check after
        // the loop reports it.
        if (reader.hasError())
            break;
        map.insert(topLevelTextMessageId, discussionTextMessageIds);
    }
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    *out = map;
    return true;
}

bool DiscussionChartSerializer::fromByteArray(const QByteArray &bytes, DiscussionChart::CreationTimeMap *out)
{
    DiscussionChart::CreationTimeMap map;
    ArgReader reader(bytes);
    while (reader.hasNext()) {
        const qint64 textMessageId = reader.readInt64();
        const qint64 createdUtcMillis = reader.readInt64();
        if (reader.hasError())
            break;
        // A repeated id keeps the time read last.
        map.insert(textMessageId, createdUtcMillis);
    }
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    *out = map;
    return true;
}
