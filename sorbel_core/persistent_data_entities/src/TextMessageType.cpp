/*
 * Maps integers to message types and types to their names, with Regular as the fallback for
 * unknown numbers.
 */
#include "TextMessageType.h"

#include <QDebug>

TextMessageType TextMessageType::fromInt(int value)
{
    // Tested as int before narrowing to qint16; otherwise 65792 (65536 + 256) would wrap to 256
    // and pass as Issue.
    switch (value) {
    case Regular:
    case Issue:
    case Meeting:
        return TextMessageType(static_cast<Value>(value));
    default:
        qCritical() << "Unexpected value:" << value;
        return Regular;
    }
}

QString TextMessageType::name() const
{
    switch (m_value) {
    case Regular:
        return QStringLiteral("Regular");
    case Issue:
        return QStringLiteral("Issue");
    case Meeting:
        return QStringLiteral("Meeting");
    default:
        break;
    }
    qCritical() << "Unexpected m_value:" << QString::number(m_value);
    return QString::number(m_value);
}
