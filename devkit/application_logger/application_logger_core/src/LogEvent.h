#pragma once

#include "LogSeverity.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

// One message that went through the framework's message functions, as the logger sees it.
// Copies share their text data. The Class::method text and the line are computed on first
// use and kept in the event, so filtering, output and signal receivers pay for them once.
class LogEvent
{
public:
    LogEvent() = default;

    // Builds the event of one message: the message text un-escaped (see unescapeMessage),
    // the time now, the severity of the message type, the texts of the context.
    static LogEvent fromMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

    // Turns back what the framework's debug stream escapes inside quoted strings: in this
    // order, every "\r\n", "\r" and "\n" becomes CR LF, "\t" a TAB and "\"" a double quote
    // (each a backslash and a character). A doubled backslash stays doubled.
    static QString unescapeMessage(const QString &message);

    // Cuts "Class::method" out of a function signature: what precedes the last "(", without
    // " __thiscall" and a leading "void ", reduced to its last two "::" parts.
    static QString cutClassAndMethod(const QString &signature);

    // cutClassAndMethod of m_function, cached.
    const QString &classAndMethod() const;

    // The log line without its line end, UTF-8, cached: local time "hh:mm:ss:zzz", the
    // severity in upper case, Class::method, ":", the source line, " - " and the message,
    // with every "[pre]" and "[/pre]" removed.
    const QByteArray &logLine() const;

    bool m_isNull = true;
    LogSeverity m_severity;
    QString m_category;
    QString m_file;
    QString m_function;
    int m_line = 0;
    int m_contextVersion = 0;
    QString m_message;
    qint64 m_time = 0;
    mutable QString m_classAndMethod;
    mutable QByteArray m_logLine;

private:
    mutable bool m_classAndMethodCached = false;
};

Q_DECLARE_METATYPE(LogEvent)
