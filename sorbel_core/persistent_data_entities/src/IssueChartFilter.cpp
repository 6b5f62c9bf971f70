/*
 * Decides whether an issue passes a filter, and hashes filters for use as keys. An issue must
 * satisfy every member that sets a condition, while one matching value within a member is enough.
 * The hash covers the same seven members that equality compares, so equal filters hash alike under
 * the same seed.
 */
#include "IssueChartFilter.h"

#include <QHashFunctions>

namespace {

// Needs only value() from T, so it also serves IssueType, whose header declares no qHash. Bytes
// keep the list order, in line with the order-sensitive equality.
template<typename T> size_t hashOfOneByteValues(const QList<T> &values, size_t seed)
{
    QByteArray bytes;
    bytes.reserve(values.size());
    for (const T &value : values) {
        bytes.append(static_cast<char>(value.value()));
    }
    return qHash(bytes, seed);
}

} // namespace

IssueChartFilter::IssueChartFilter(const FlatSet<qint64> &userIds, const FlatSet<qint64> &roomIds,
    const QList<qint64> &issueAssigneeUserIds, const QList<IssueType> &issueTypes,
    const QList<IssueStatus> &issueStatuses, const QList<TextMessagePriority> &textMessagePriorities,
    bool includesIssuesWithoutAssignees)
    : m_userIds(userIds)
    , m_roomIds(roomIds)
    , m_issueAssigneeUserIds(issueAssigneeUserIds)
    , m_issueTypes(issueTypes)
    , m_issueStatuses(issueStatuses)
    , m_textMessagePriorities(textMessagePriorities)
    , m_includesIssuesWithoutAssignees(includesIssuesWithoutAssignees)
{ }

bool IssueChartFilter::matches(qint64 userId, qint64 roomId, const TextMessageProperties &properties) const
{
    if (!m_userIds.isEmpty() && !m_userIds.contains(userId)) {
        return false;
    }
    if (!m_roomIds.isEmpty() && !m_roomIds.contains(roomId)) {
        return false;
    }
    // The flag and the assignee list form one condition. With the flag set and list {5}, an
    // unassigned issue or one assigned to 5 passes, but one assigned only to 8 fails. With the
    // flag set and an empty list, only unassigned issues pass.
    if (m_includesIssuesWithoutAssignees || !m_issueAssigneeUserIds.isEmpty()) {
        if (properties.m_issueAssignees.isEmpty()) {
            if (!m_includesIssuesWithoutAssignees) {
                return false;
            }
        } else {
            const bool anAssigneeIsWanted = std::any_of(properties.m_issueAssignees.cbegin(),
                properties.m_issueAssignees.cend(),
                [this](qint64 assigneeUserId) { return m_issueAssigneeUserIds.contains(assigneeUserId); });
            if (!anAssigneeIsWanted) {
                return false;
            }
        }
    }
    if (!m_issueTypes.isEmpty() && !m_issueTypes.contains(properties.m_issueType)) {
        return false;
    }
    if (!m_issueStatuses.isEmpty() && !m_issueStatuses.contains(properties.m_issueStatus)) {
        return false;
    }
    if (!m_textMessagePriorities.isEmpty() && !m_textMessagePriorities.contains(properties.m_priority)) {
        return false;
    }
    return true;
}

size_t qHash(const IssueChartFilter &filter, size_t seed)
{
    // The terms are added, so a filter with only user 3 and one with only room 3 get the same
    // hash; operator== tells them apart.
    return qHash(filter.includesIssuesWithoutAssignees(), seed)
        + qHashRange(filter.userIds().begin(), filter.userIds().end(), seed)
        + qHashRange(filter.roomIds().begin(), filter.roomIds().end(), seed)
        + qHashRange(filter.issueAssigneeUserIds().cbegin(), filter.issueAssigneeUserIds().cend(), seed)
        + hashOfOneByteValues(filter.issueTypes(), seed) + hashOfOneByteValues(filter.issueStatuses(), seed)
        + hashOfOneByteValues(filter.textMessagePriorities(), seed);
}
