/*
 * Maps the framework's message types to severities and severities to their two texts. The value
 * decides everything here, and a number outside the five known ones still gets a text, so neither
 * naming method can fail.
 */
#include "LogSeverity.h"

#include <QDebug>

LogSeverity LogSeverity::fromMessageType(QtMsgType type)
{
    switch (type) {
    case QtFatalMsg:
        return fatal();
    case QtCriticalMsg:
        return critical();
    case QtWarningMsg:
        return warning();
    case QtInfoMsg:
        return info();
    // Leaves the switch for the debug() below, which a type value not listed here reaches as well.
    case QtDebugMsg:
        break;
    }
    return debug();
}

QString LogSeverity::name() const
{
    switch (m_value) {
    case FatalValue:
        return QStringLiteral("Fatal");
    case CriticalValue:
        return QStringLiteral("Critical");
    case WarningValue:
        return QStringLiteral("Warning");
    case InfoValue:
        return QStringLiteral("Info");
    case DebugValue:
        return QStringLiteral("Debug");
    default:
        break;
    }
    // This is a framework message itself, so an installed logger receives it as a separate
    // Critical event. The caller still gets a text, for example "7" for the value 7.
    qCritical() << "Unexpected m_value:" << m_value;
    return QString::number(m_value);
}

QByteArray LogSeverity::upperCaseName() const
{
    switch (m_value) {
    case FatalValue:
        return QByteArrayLiteral("FATAL");
    case CriticalValue:
        return QByteArrayLiteral("CRITICAL");
    case WarningValue:
        return QByteArrayLiteral("WARNING");
    case InfoValue:
        return QByteArrayLiteral("INFO");
    case DebugValue:
        return QByteArrayLiteral("DEBUG");
    default:
        break;
    }
    return QByteArray::number(m_value);
}
