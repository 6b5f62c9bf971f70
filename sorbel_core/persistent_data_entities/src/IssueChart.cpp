/*
 * Fills the chart from an already computed grouping and id sets, which it stores without checking
 * that they agree with each other.
 */
#include "IssueChart.h"

IssueChart::IssueChart(const QHash<IssueStatus, FlatSet<qint64>> &textMessageIdsByIssueStatus,
    const FlatSet<qint64> &roomIds, const FlatSet<qint64> &userIds,
    const FlatSet<qint64> &issueAssigneeUserIds)
    : m_textMessageIdsByIssueStatus(textMessageIdsByIssueStatus)
    , m_roomIds(roomIds)
    , m_userIds(userIds)
    , m_issueAssigneeUserIds(issueAssigneeUserIds)
{ }
