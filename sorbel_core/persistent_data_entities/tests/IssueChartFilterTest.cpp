/*
 * Pins down which issues an IssueChartFilter lets through, when two filters count as the same hash
 * key, and what an IssueChart holds. The helpers build issue properties and assignee filters, so
 * each table row shows only the values that matter to it. Matching takes the author and room as
 * separate arguments and the rest from TextMessageProperties. Equality and qHash are tested
 * together because a QHash relies on both agreeing.
 */
#include <gtest/gtest.h>

#include "IssueChart.h"
#include "IssueChartFilter.h"

namespace {

// The defaults give a Task in Backlog with Normal priority, so a row names only what its filter
// looks at. "priority not listed" relies on this: Normal is not in its list of High.
TextMessageProperties issue(const QList<qint64> &assignees, IssueType::Value type = IssueType::Task,
    IssueStatus::Value status = IssueStatus::Backlog,
    TextMessagePriority::Value priority = TextMessagePriority::Normal)
{
    TextMessageProperties properties;
    properties.m_issueAssignees = assignees;
    properties.m_issueType = type;
    properties.m_issueStatus = status;
    properties.m_priority = priority;
    return properties;
}

// Fills only the third list and the final flag; the empty lists around them set no condition.
IssueChartFilter assigneeFilter(const QList<qint64> &assignees, bool includesIssuesWithoutAssignees)
{
    return IssueChartFilter({}, {}, assignees, {}, {}, {}, includesIssuesWithoutAssignees);
}

} // namespace

TEST(IssueChartFilterTest, MatchRules)
{
    struct Case
    {
        // Printed with a failed row, since all rows run in one test and the line number would not
        // tell them apart.
        const char *what;
        IssueChartFilter filter;
        qint64 userId;
        qint64 roomId;
        TextMessageProperties properties;
        bool expected;
    };
    // An empty list sets no condition, and a filled one needs a match. Assignees are special: one
    // shared id is enough, so {4, 9} accepts an issue assigned to 7 and 9. The flag adds
    // unassigned issues to the list, so {4, 9} with the flag accepts none, 4 or 9 but not 7 alone.
    // With an empty list, the flag admits unassigned issues only.
    const Case cases[] = {
        {"empty filter, assigned issue", IssueChartFilter(), 1, 2, issue({5}), true},
        {"empty filter, unassigned issue", IssueChartFilter(), 1, 2, issue({}), true},
        {"author listed", IssueChartFilter({1, 3}, {}, {}, {}, {}, {}, false), 3, 2, issue({}), true},
        {"author not listed", IssueChartFilter({1, 3}, {}, {}, {}, {}, {}, false), 2, 2, issue({}), false},
        {"room listed", IssueChartFilter({}, {2, 8}, {}, {}, {}, {}, false), 1, 8, issue({}), true},
        {"room not listed", IssueChartFilter({}, {2, 8}, {}, {}, {}, {}, false), 1, 5, issue({}), false},
        {"flag only, assigned issue", assigneeFilter({}, true), 1, 2, issue({5}), false},
        {"flag only, unassigned issue", assigneeFilter({}, true), 1, 2, issue({}), true},
        {"list 4 9, assigned to 7 and 9", assigneeFilter({4, 9}, false), 1, 2, issue({7, 9}), true},
        {"list 4 9, assigned to 7", assigneeFilter({4, 9}, false), 1, 2, issue({7}), false},
        {"list 4 9, unassigned", assigneeFilter({4, 9}, false), 1, 2, issue({}), false},
        {"list 4 9 and flag, unassigned", assigneeFilter({4, 9}, true), 1, 2, issue({}), true},
        {"list 4 9 and flag, assigned to 4", assigneeFilter({4, 9}, true), 1, 2, issue({4}), true},
        {"list 4 9 and flag, assigned to 7", assigneeFilter({4, 9}, true), 1, 2, issue({7}), false},
        {"type listed", IssueChartFilter({}, {}, {}, {IssueType::Bug, IssueType::Epic}, {}, {}, false), 1, 2,
            issue({}, IssueType::Epic), true},
        {"type nobody has", IssueChartFilter({}, {}, {}, {IssueType::MergeRequest}, {}, {}, false), 1, 2,
            issue({}, IssueType::Task), false},
        {"status listed", IssueChartFilter({}, {}, {}, {}, {IssueStatus::Done}, {}, false), 1, 2,
            issue({}, IssueType::Task, IssueStatus::Done), true},
        {"status not listed", IssueChartFilter({}, {}, {}, {}, {IssueStatus::Done}, {}, false), 1, 2,
            issue({}, IssueType::Task, IssueStatus::ToDo), false},
        {"priority listed", IssueChartFilter({}, {}, {}, {}, {}, {TextMessagePriority::High}, false), 1, 2,
            issue({}, IssueType::Task, IssueStatus::Backlog, TextMessagePriority::High), true},
        {"priority not listed", IssueChartFilter({}, {}, {}, {}, {}, {TextMessagePriority::High}, false), 1,
            2, issue({}), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.filter.matches(c.userId, c.roomId, c.properties), c.expected) << c.what;
    }
}

TEST(IssueChartFilterTest, ListOrderMakesDifferentKeysAndHashAgreesWithEquality)
{
    const IssueChartFilter a({1}, {2, 3}, {4, 5}, {IssueType::Bug}, {IssueStatus::ToDo, IssueStatus::Done},
        {TextMessagePriority::Low}, true);
    // Differs from a only in the order of the rooms, 3 and 2. This order must not count, while the
    // order of statuses and assignees does.
    const IssueChartFilter same({1}, {3, 2}, {4, 5}, {IssueType::Bug}, {IssueStatus::ToDo, IssueStatus::Done},
        {TextMessagePriority::Low}, true);
    const IssueChartFilter statusesSwapped({1}, {2, 3}, {4, 5}, {IssueType::Bug},
        {IssueStatus::Done, IssueStatus::ToDo}, {TextMessagePriority::Low}, true);
    const IssueChartFilter assigneesSwapped({1}, {2, 3}, {5, 4}, {IssueType::Bug},
        {IssueStatus::ToDo, IssueStatus::Done}, {TextMessagePriority::Low}, true);
    const IssueChartFilter flagCleared({1}, {2, 3}, {4, 5}, {IssueType::Bug},
        {IssueStatus::ToDo, IssueStatus::Done}, {TextMessagePriority::Low}, false);

    EXPECT_TRUE(a == same);
    // Equal filters must hash alike under the same seed, or a QHash lookup could miss an entry.
    // Unequal hashes for unequal filters are not demanded, as collisions are allowed.
    EXPECT_EQ(qHash(a, 17), qHash(same, 17));
    EXPECT_FALSE(a == statusesSwapped);
    EXPECT_FALSE(a == assigneesSwapped);
    EXPECT_FALSE(a == flagCleared);

    QHash<IssueChartFilter, int> cache;
    cache.insert(a, 1);
    cache.insert(statusesSwapped, 2);
    cache.insert(assigneesSwapped, 3);
    // Equal to a, so it replaces the value 1 with 4 instead of adding an entry. Four inserts
    // therefore leave three entries.
    cache.insert(same, 4);
    EXPECT_EQ(cache.size(), 3);
    EXPECT_EQ(cache.value(a), 4);
    EXPECT_EQ(cache.value(statusesSwapped), 2);
}

TEST(IssueChartTest, EmptyAndFilledCharts)
{
    const IssueChart empty;
    EXPECT_TRUE(empty.textMessageIdsByIssueStatus().isEmpty());
    EXPECT_TRUE(empty.roomIds().isEmpty());

    QHash<IssueStatus, FlatSet<qint64>> byStatus;
    // Given as 30, 10 but read back as 10, 30: FlatSet keeps its values in ascending order.
    byStatus.insert(IssueStatus::Done, FlatSet<qint64>({30, 10}));
    const IssueChart chart(byStatus, {1}, {2}, {3, 4});
    EXPECT_EQ(chart.textMessageIdsByIssueStatus().value(IssueStatus::Done).values(), QList<qint64>({10, 30}));
    // A status without issues has no entry at all, so readers must cope with a missing key.
    EXPECT_FALSE(chart.textMessageIdsByIssueStatus().contains(IssueStatus::ToDo));
    EXPECT_FALSE(chart == empty);
}
