#pragma once

#include <QString>
#include <QtGlobal>

// The severity of one log event. Lower values are more severe; a configured maximum
// severity admits every value up to and including it.
class LogSeverity
{
public:
    static constexpr int FatalValue = 0;
    static constexpr int CriticalValue = 1;
    static constexpr int WarningValue = 2;
    static constexpr int InfoValue = 3;
    static constexpr int DebugValue = 4;

    constexpr LogSeverity() = default;
    constexpr explicit LogSeverity(int value)
        : m_value(value)
    { }

    static constexpr LogSeverity fatal() { return LogSeverity(FatalValue); }
    static constexpr LogSeverity critical() { return LogSeverity(CriticalValue); }
    static constexpr LogSeverity warning() { return LogSeverity(WarningValue); }
    static constexpr LogSeverity info() { return LogSeverity(InfoValue); }
    static constexpr LogSeverity debug() { return LogSeverity(DebugValue); }

    // Fatal, Critical, Warning and Info map to their own severity; Debug and any other
    // message type to Debug.
    static LogSeverity fromMessageType(QtMsgType type);

    constexpr int value() const { return m_value; }

    // "Fatal", "Critical", "Warning", "Info" or "Debug"; any other value logs at Critical
    // and gives its decimal text.
    QString name() const;

    // The name in upper case as it stands in a log line ("FATAL" ... "DEBUG"); any other
    // value gives its decimal text without logging.
    QByteArray upperCaseName() const;

    friend constexpr bool operator==(LogSeverity a, LogSeverity b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(LogSeverity a, LogSeverity b) { return a.m_value != b.m_value; }

    int m_value = FatalValue;
};
