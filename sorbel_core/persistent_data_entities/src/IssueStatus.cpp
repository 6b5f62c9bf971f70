/*
 * Converts issue statuses between numbers, typed values and names, falling back to a logged
 * substitute for numbers outside the table.
 */
#include "IssueStatus.h"

#include <QDebug>

IssueStatus IssueStatus::fromInt(int value)
{
    switch (value) {
    // The cases are listed one by one because the numbers have a gap: 6 lies between Done (5) and
    // Declined (7), yet it is logged and becomes Backlog.
    case Backlog:
    case ToDo:
    case InProgress:
    case ToVerify:
    case Done:
    case Declined:
        return IssueStatus(static_cast<Value>(value));
    default:
        qCritical() << "Unexpected value:" << value;
        return Backlog;
    }
}

QString IssueStatus::name() const
{
    switch (m_value) {
    case Backlog:
        return QStringLiteral("Backlog");
    case ToDo:
        return QStringLiteral("ToDo");
    case InProgress:
        return QStringLiteral("InProgress");
    case ToVerify:
        return QStringLiteral("ToVerify");
    case Done:
        return QStringLiteral("Done");
    case Declined:
        return QStringLiteral("Declined");
    default:
        break;
    }
    qCritical() << "Unexpected m_value:" << QString::number(m_value);
    return QString::number(m_value);
}

const FlatSet<IssueStatus> &IssueStatus::allValues()
{
    // A new status must be added here and in both switches above.
    static const FlatSet<IssueStatus> values {Backlog, ToDo, InProgress, ToVerify, Done, Declined};
    return values;
}
