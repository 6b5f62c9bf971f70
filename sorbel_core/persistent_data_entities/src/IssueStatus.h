#pragma once

#include "FlatSet.h"

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

// The workflow status of an issue. There is no value 6.
class IssueStatus
{
public:
    enum Value : qint8 {
        Backlog = 1,
        ToDo = 2,
        InProgress = 3,
        ToVerify = 4,
        Done = 5,
        Declined = 7,
    };

    constexpr IssueStatus() = default;
    constexpr IssueStatus(Value value)
        : m_value(value)
    { }

    // The value of a number of the table; any other number is logged at Critical and gives
    // Backlog.
    static IssueStatus fromInt(int value);

    constexpr Value value() const { return static_cast<Value>(m_value); }
    // The name of the table; a number outside it is logged and returned as decimal text.
    QString name() const;

    // All statuses in ascending number order; built once.
    static const FlatSet<IssueStatus> &allValues();

    friend constexpr bool operator==(IssueStatus a, IssueStatus b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(IssueStatus a, IssueStatus b) { return a.m_value != b.m_value; }
    friend constexpr bool operator<(IssueStatus a, IssueStatus b) { return a.m_value < b.m_value; }

private:
    qint8 m_value = Backlog;
};

inline size_t qHash(IssueStatus status, size_t seed = 0) noexcept
{
    return qHash(static_cast<qint8>(status.value()), seed);
}
