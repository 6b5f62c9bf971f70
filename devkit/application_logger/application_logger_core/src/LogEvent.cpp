#include "LogEvent.h"

#include <QDateTime>
#include <QTime>

namespace {

QString textOf(const char *text)
{
    return text == nullptr ? QString() : QString::fromUtf8(text);
}

void appendTwoDigits(QByteArray &out, int value)
{
    out.append(char('0' + value / 10));
    out.append(char('0' + value % 10));
}

// Removes the marker until none is left, so that no marker can be formed out of the
// remains of a removed one either.
bool removeAll(QByteArray &line, const QByteArray &marker)
{
    bool removed = false;
    while (line.contains(marker)) {
        line.replace(marker, QByteArray());
        removed = true;
    }
    return removed;
}

} // namespace

LogEvent LogEvent::fromMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogEvent event;
    event.m_message = unescapeMessage(message);
    event.m_time = QDateTime::currentMSecsSinceEpoch();
    event.m_severity = LogSeverity::fromMessageType(type);
    event.m_category = textOf(context.category);
    event.m_file = textOf(context.file);
    event.m_function = textOf(context.function);
    event.m_line = context.line;
    event.m_contextVersion = context.version;
    event.m_isNull = false;
    return event;
}

QString LogEvent::unescapeMessage(const QString &message)
{
    if (!message.contains(u'\\'))
        return message;
    QString text = message;
    text.replace(QLatin1StringView("\\r\\n"), QLatin1StringView("\r\n"));
    text.replace(QLatin1StringView("\\r"), QLatin1StringView("\r\n"));
    text.replace(QLatin1StringView("\\n"), QLatin1StringView("\r\n"));
    text.replace(QLatin1StringView("\\t"), QLatin1StringView("\t"));
    text.replace(QLatin1StringView("\\\""), QLatin1StringView("\""));
    return text;
}

QString LogEvent::cutClassAndMethod(const QString &signature)
{
    QString s = signature;
    const qsizetype lastParenthesis = s.lastIndexOf(u'(');
    if (lastParenthesis >= 0)
        s.truncate(lastParenthesis);
    const qsizetype thiscall = s.indexOf(QLatin1StringView(" __thiscall "));
    if (thiscall >= 0)
        s.remove(thiscall, 11);
    if (s.startsWith(QLatin1StringView("void ")))
        s.remove(0, 5);
    const QStringList parts = s.split(QLatin1StringView("::"), Qt::SkipEmptyParts);
    if (parts.size() >= 2)
        return parts.at(parts.size() - 2) + QLatin1StringView("::") + parts.last();
    if (parts.size() == 1)
        return parts.first();
    return QString();
}

const QString &LogEvent::classAndMethod() const
{
    if (!m_classAndMethodCached) {
        m_classAndMethod = cutClassAndMethod(m_function);
        m_classAndMethodCached = true;
    }
    return m_classAndMethod;
}

const QByteArray &LogEvent::logLine() const
{
    if (!m_logLine.isEmpty())
        return m_logLine;
    const QTime time = QDateTime::fromMSecsSinceEpoch(m_time, Qt::LocalTime).time();
    const QByteArray classAndMethodBytes = classAndMethod().toUtf8();
    const QByteArray messageBytes = m_message.toUtf8();
    QByteArray line;
    line.reserve(32 + classAndMethodBytes.size() + messageBytes.size());
    appendTwoDigits(line, time.hour());
    line.append(':');
    appendTwoDigits(line, time.minute());
    line.append(':');
    appendTwoDigits(line, time.second());
    line.append(':');
    line.append(char('0' + time.msec() / 100));
    appendTwoDigits(line, time.msec() % 100);
    line.append(' ');
    line.append(m_severity.upperCaseName());
    line.append(' ');
    line.append(classAndMethodBytes);
    line.append(':');
    line.append(QByteArray::number(m_line));
    line.append(" - ", 3);
    line.append(messageBytes);
    if (line.contains("[pre]") || line.contains("[/pre]")) {
        static const QByteArray openMarker("[pre]");
        static const QByteArray closeMarker("[/pre]");
        while (removeAll(line, openMarker) | removeAll(line, closeMarker)) { }
    }
    m_logLine = line;
    return m_logLine;
}
