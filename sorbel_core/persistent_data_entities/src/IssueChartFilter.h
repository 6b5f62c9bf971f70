#pragma once

#include "FlatSet.h"
#include "IssueStatus.h"
#include "IssueType.h"
#include "TextMessagePriority.h"
#include "TextMessageProperties.h"

#include <QList>

// Which issues qualify for an issue chart: authors, rooms, assignees, issue types, statuses
// and priorities; an empty member puts no condition. Compares and hashes by value, element
// order included, so that it can key a cache.
class IssueChartFilter
{
public:
    IssueChartFilter() = default;
    IssueChartFilter(const FlatSet<qint64> &userIds, const FlatSet<qint64> &roomIds,
        const QList<qint64> &issueAssigneeUserIds, const QList<IssueType> &issueTypes,
        const QList<IssueStatus> &issueStatuses, const QList<TextMessagePriority> &textMessagePriorities,
        bool includesIssuesWithoutAssignees);

    // Whether the issue of this author, room and properties qualifies.
    bool matches(qint64 userId, qint64 roomId, const TextMessageProperties &properties) const;

    const FlatSet<qint64> &userIds() const { return m_userIds; }
    const FlatSet<qint64> &roomIds() const { return m_roomIds; }
    const QList<qint64> &issueAssigneeUserIds() const { return m_issueAssigneeUserIds; }
    const QList<IssueType> &issueTypes() const { return m_issueTypes; }
    const QList<IssueStatus> &issueStatuses() const { return m_issueStatuses; }
    const QList<TextMessagePriority> &textMessagePriorities() const { return m_textMessagePriorities; }
    bool includesIssuesWithoutAssignees() const { return m_includesIssuesWithoutAssignees; }

    // The storage cache fills an empty room list with every room before it uses a filter as a key.
    void setRoomIds(const FlatSet<qint64> &roomIds) { m_roomIds = roomIds; }

    friend bool operator==(const IssueChartFilter &, const IssueChartFilter &) = default;

private:
    FlatSet<qint64> m_userIds;
    FlatSet<qint64> m_roomIds;
    QList<qint64> m_issueAssigneeUserIds;
    QList<IssueType> m_issueTypes;
    QList<IssueStatus> m_issueStatuses;
    QList<TextMessagePriority> m_textMessagePriorities;
    bool m_includesIssuesWithoutAssignees = false;
};

size_t qHash(const IssueChartFilter &filter, size_t seed = 0);
