/*
 * Keeps the message ids of one room in a set and two maps and updates them one message at a time.
 * Both modifiers first pass through canApply, then file a discussion message under its parent's id
 * and treat any other message as top-level. Creation times are held for both kinds in one map. The
 * byte form is left to DiscussionChartSerializer, which reads the chart through its public getters
 * and rebuilds it through the full constructor.
 */
#include "DiscussionChart.h"

#include "DiscussionChartSerializer.h"
#include "TextMessage.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <QDebug>

DiscussionChart::DiscussionChart(qint64 roomId, const FlatSet<qint64> &topLevelTextMessageIds,
    const DiscussionMap &discussionTextMessageIdsByTopLevelTextMessageId,
    const CreationTimeMap &createdUtcMillisByTextMessageId)
    : m_isNull(false)
    , m_roomId(roomId)
    , m_topLevelTextMessageIds(topLevelTextMessageIds)
    , m_discussionTextMessageIdsByTopLevelTextMessageId(discussionTextMessageIdsByTopLevelTextMessageId)
    , m_createdUtcMillisByTextMessageId(createdUtcMillisByTextMessageId)
{ }

FlatSet<qint64> DiscussionChart::discussionTextMessageIdsByTopLevelTextMessageId(
    qint64 topLevelTextMessageId) const
{
    // A missing key yields a default-constructed set and adds no entry.
    return m_discussionTextMessageIdsByTopLevelTextMessageId.value(topLevelTextMessageId);
}

bool DiscussionChart::hasDiscussion(qint64 topLevelTextMessageId) const
{
    // The key alone decides, which holds as long as no entry has an empty set. Deletion keeps to
    // this rule; the full constructor takes its map as given, so its caller must keep to it too.
    return m_discussionTextMessageIdsByTopLevelTextMessageId.contains(topLevelTextMessageId);
}

DiscussionChart DiscussionChart::fromByteArray(const QByteArray &bytes)
{
    return DiscussionChartSerializer::fromByteArray(bytes);
}

QByteArray DiscussionChart::toByteArray() const
{
    return DiscussionChartSerializer::toByteArray(*this);
}

QString DiscussionChart::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(
        QStringLiteral("m_topLevelTextMessageIds.size()"), QString::number(m_topLevelTextMessageIds.size()));
    builder.add(QStringLiteral("m_discussionTextMessageIdsByTopLevelTextMessageId.size()"),
        QString::number(m_discussionTextMessageIdsByTopLevelTextMessageId.size()));
    builder.add(QStringLiteral("m_createdUtcMillisByTextMessageId.size()"),
        QString::number(m_createdUtcMillisByTextMessageId.size()));
    return builder.toString();
}

bool DiscussionChart::canApply(const TextMessage &textMessage) const
{
    // Must come before the room check: a null chart has room id 0, so a message with room id 0
    // would otherwise be recorded in a chart that still counts as null and serialises to nothing.
    if (m_isNull) {
        qCritical() << "The modifier method cannot be called on a null DiscussionChart.";
        return false;
    }
    if (textMessage.roomId() != m_roomId) {
        qCritical() << "Wrong roomId";
        return false;
    }
    return true;
}

void DiscussionChart::onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(
    const TextMessage &textMessage)
{
    if (!canApply(textMessage))
        return;
    if (textMessage.isDiscussionTextMessage()) {
        // The parent is added as well, so it is listed even if its own insertion has not been
        // seen. For message 9 with parent 5, the set gains 5 and the map gets 5 -> {9}, where
        // operator[] creates the entry if needed.
        m_topLevelTextMessageIds.insert(textMessage.parentTextMessageId());
        m_discussionTextMessageIdsByTopLevelTextMessageId[textMessage.parentTextMessageId()].insert(
            textMessage.textMessageId());
    } else {
        m_topLevelTextMessageIds.insert(textMessage.textMessageId());
    }
    // Replaces the time of a known id, so repeating the call for an update leaves no duplicates.
    m_createdUtcMillisByTextMessageId.insert(textMessage.textMessageId(), textMessage.createdUtcMillis());
}

void DiscussionChart::onTextMessageDeleted_usedByDiscussionChartCacheOnly(const TextMessage &textMessage)
{
    if (!canApply(textMessage))
        return;
    m_topLevelTextMessageIds.remove(textMessage.textMessageId());
    if (textMessage.isDiscussionTextMessage()) {
        // Uses find rather than operator[], which would create an empty entry for an unknown
        // parent and make hasDiscussion answer true.
        const auto entry
            = m_discussionTextMessageIdsByTopLevelTextMessageId.find(textMessage.parentTextMessageId());
        if (entry != m_discussionTextMessageIdsByTopLevelTextMessageId.end()) {
            entry->remove(textMessage.textMessageId());
            // Removing 9 from 5 -> {9} leaves an empty set, so entry 5 goes too; id 5 stays
            // top-level.
            if (entry->isEmpty())
                m_discussionTextMessageIdsByTopLevelTextMessageId.erase(entry);
        }
    }
    m_createdUtcMillisByTextMessageId.remove(textMessage.textMessageId());
}

bool operator==(const DiscussionChart &a, const DiscussionChart &b)
{
    // The cheap fields come first, so charts of different rooms are told apart without comparing
    // the containers.
    return a.m_isNull == b.m_isNull && a.m_roomId == b.m_roomId
        && a.m_topLevelTextMessageIds == b.m_topLevelTextMessageIds
        && a.m_discussionTextMessageIdsByTopLevelTextMessageId
        == b.m_discussionTextMessageIdsByTopLevelTextMessageId
        && a.m_createdUtcMillisByTextMessageId == b.m_createdUtcMillisByTextMessageId;
}
