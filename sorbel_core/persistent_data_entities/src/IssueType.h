#pragma once

#include "FlatSet.h"

#include <QString>
#include <QtGlobal>

// The kind of an issue.
class IssueType
{
public:
    enum Value : qint8 {
        Task = 1,
        Subtask = 2,
        Bug = 3,
        Epic = 4,
        Story = 5,
        FeatureRequest = 6,
        MergeRequest = 7,
    };

    constexpr IssueType() = default;
    constexpr IssueType(Value value)
        : m_value(value)
    { }

    // The value of a number of the table; any other number is logged at Critical and gives
    // Task.
    static IssueType fromInt(int value);

    constexpr Value value() const { return static_cast<Value>(m_value); }
    // The name of the table; a number outside it is logged and returned as decimal text.
    QString name() const;

    // All issue types in ascending number order; built once.
    static const FlatSet<IssueType> &allValues();

    friend constexpr bool operator==(IssueType a, IssueType b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(IssueType a, IssueType b) { return a.m_value != b.m_value; }
    friend constexpr bool operator<(IssueType a, IssueType b) { return a.m_value < b.m_value; }

private:
    qint8 m_value = Task;
};
