/*
 * Maps integers to priorities and priorities to their names. Smaller numbers are more urgent, so
 * an ascending sort puts Blocker first.
 */
#include "TextMessagePriority.h"

#include <QDebug>

TextMessagePriority TextMessagePriority::fromInt(int value)
{
    // Zero is a real priority, Blocker, and not a sign of a missing value. A number such as 9
    // matches no case and becomes Normal.
    switch (value) {
    case Blocker:
    case Critical:
    case High:
    case Normal:
    case Low:
    case Trivial:
        return TextMessagePriority(static_cast<Value>(value));
    default:
        qCritical() << "Unexpected value:" << value;
        return Normal;
    }
}

QString TextMessagePriority::name() const
{
    switch (m_value) {
    case Blocker:
        return QStringLiteral("Blocker");
    case Critical:
        return QStringLiteral("Critical");
    case High:
        return QStringLiteral("High");
    case Normal:
        return QStringLiteral("Normal");
    case Low:
        return QStringLiteral("Low");
    case Trivial:
        return QStringLiteral("Trivial");
    default:
        break;
    }
    qCritical() << "Unexpected m_value:" << QString::number(m_value);
    return QString::number(m_value);
}
