/*
 * Converts issue types between numbers, typed values and names, with a logged fallback for unknown
 * numbers.
 */
#include "IssueType.h"

#include <QDebug>

IssueType IssueType::fromInt(int value)
{
    switch (value) {
    // Only listed numbers reach the cast; 0 or 8, for example, is logged and becomes Task, so the
    // caller can't tell it from a stored 1.
    case Task:
    case Subtask:
    case Bug:
    case Epic:
    case Story:
    case FeatureRequest:
    case MergeRequest:
        return IssueType(static_cast<Value>(value));
    default:
        qCritical() << "Unexpected value:" << value;
        return Task;
    }
}

QString IssueType::name() const
{
    switch (m_value) {
    case Task:
        return QStringLiteral("Task");
    case Subtask:
        return QStringLiteral("Subtask");
    case Bug:
        return QStringLiteral("Bug");
    case Epic:
        return QStringLiteral("Epic");
    case Story:
        return QStringLiteral("Story");
    case FeatureRequest:
        return QStringLiteral("FeatureRequest");
    case MergeRequest:
        return QStringLiteral("MergeRequest");
    default:
        break;
    }
    qCritical() << "Unexpected m_value:" << QString::number(m_value);
    return QString::number(m_value);
}

const FlatSet<IssueType> &IssueType::allValues()
{
    // Built by hand from the enum, so a new type has to be added here as well as to both switches
    // above.
    static const FlatSet<IssueType> values {Task, Subtask, Bug, Epic, Story, FeatureRequest, MergeRequest};
    return values;
}
