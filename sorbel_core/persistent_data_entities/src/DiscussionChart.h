#pragma once

#include "FlatSet.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QtGlobal>

class TextMessage;

// The shape of one room's chat: its top-level messages, the discussion messages under each
// top-level message and the creation time of every message. The storage cache keeps one per
// room and keeps it in step with the stored messages through the two modifiers, which nothing
// else may call. Copies share the maps until one changes.
class DiscussionChart
{
public:
    // Top-level message id -> the ids of its discussion messages; only top-level messages with
    // at least one discussion message have an entry.
    using DiscussionMap = QMap<qint64, FlatSet<qint64>>;
    // Message id -> its creation time (UTC milliseconds), for every message of the room.
    using CreationTimeMap = QMap<qint64, qint64>;

    // The null chart.
    DiscussionChart() = default;
    DiscussionChart(qint64 roomId, const FlatSet<qint64> &topLevelTextMessageIds,
        const DiscussionMap &discussionTextMessageIdsByTopLevelTextMessageId,
        const CreationTimeMap &createdUtcMillisByTextMessageId);

    bool isNull() const { return m_isNull; }
    qint64 roomId() const { return m_roomId; }
    const FlatSet<qint64> &topLevelTextMessageIds() const { return m_topLevelTextMessageIds; }
    const DiscussionMap &discussionTextMessageIdsByTopLevelTextMessageId() const
    {
        return m_discussionTextMessageIdsByTopLevelTextMessageId;
    }
    const CreationTimeMap &createdUtcMillisByTextMessageId() const
    {
        return m_createdUtcMillisByTextMessageId;
    }

    // The ids of the discussion under the top-level message; empty when it has none.
    FlatSet<qint64> discussionTextMessageIdsByTopLevelTextMessageId(qint64 topLevelTextMessageId) const;
    bool hasDiscussion(qint64 topLevelTextMessageId) const;

    // Empty or undecodable bytes give the null chart.
    static DiscussionChart fromByteArray(const QByteArray &bytes);
    // Empty for the null chart.
    QByteArray toByteArray() const;

    // DiscussionChart[Null], or the room id and the sizes of the set and the two maps (a chart
    // may hold every message of a room, so its ids are not listed).
    QString toString() const;

    // For the discussion-chart cache only: records a message written to the chart's room.
    void onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(const TextMessage &textMessage);
    // For the discussion-chart cache only: forgets a message deleted from the chart's room.
    void onTextMessageDeleted_usedByDiscussionChartCacheOnly(const TextMessage &textMessage);

    friend bool operator==(const DiscussionChart &a, const DiscussionChart &b);
    friend bool operator!=(const DiscussionChart &a, const DiscussionChart &b) { return !(a == b); }

private:
    // Logs and answers false when the chart is null or the message is of another room.
    bool canApply(const TextMessage &textMessage) const;

    bool m_isNull = true;
    qint64 m_roomId = 0;
    FlatSet<qint64> m_topLevelTextMessageIds;
    DiscussionMap m_discussionTextMessageIdsByTopLevelTextMessageId;
    CreationTimeMap m_createdUtcMillisByTextMessageId;
};
