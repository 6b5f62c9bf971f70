#pragma once

#include "FlatSet.h"
#include "IssueStatus.h"

#include <QHash>

// The issues that match a filter, grouped by status, with the rooms, authors and assignees
// that occur among them.
class IssueChart
{
public:
    // The empty chart.
    IssueChart() = default;
    IssueChart(const QHash<IssueStatus, FlatSet<qint64>> &textMessageIdsByIssueStatus,
        const FlatSet<qint64> &roomIds, const FlatSet<qint64> &userIds,
        const FlatSet<qint64> &issueAssigneeUserIds);

    // A status without matching issues has no key.
    const QHash<IssueStatus, FlatSet<qint64>> &textMessageIdsByIssueStatus() const
    {
        return m_textMessageIdsByIssueStatus;
    }
    const FlatSet<qint64> &roomIds() const { return m_roomIds; }
    const FlatSet<qint64> &userIds() const { return m_userIds; }
    const FlatSet<qint64> &issueAssigneeUserIds() const { return m_issueAssigneeUserIds; }

    friend bool operator==(const IssueChart &, const IssueChart &) = default;

private:
    QHash<IssueStatus, FlatSet<qint64>> m_textMessageIdsByIssueStatus;
    FlatSet<qint64> m_roomIds;
    FlatSet<qint64> m_userIds;
    FlatSet<qint64> m_issueAssigneeUserIds;
};
