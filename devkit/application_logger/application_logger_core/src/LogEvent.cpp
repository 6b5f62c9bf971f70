#include "LogEvent.h"

#include "prime/StringUtil.h"

#include <QDateTime>

#include <limits>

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

// Milliseconds since local midnight of a UTC time. Converting to local time asks the C library,
// which looks at the time-zone file on every call; the offset is therefore kept per thread
// for the minute it was asked for, since offsets change only at whole minutes.
qint64 localMillisOfDay(qint64 utcMillis)
{
    constexpr qint64 millisPerMinute = 60000;
    constexpr qint64 millisPerDay = 86400000;
    thread_local qint64 cachedMinute = std::numeric_limits<qint64>::min();
    thread_local qint64 cachedOffsetMillis = 0;
    const qint64 minute
        = utcMillis >= 0 ? utcMillis / millisPerMinute : (utcMillis + 1) / millisPerMinute - 1;
    if (minute != cachedMinute) {
        cachedOffsetMillis
            = qint64(QDateTime::fromMSecsSinceEpoch(minute * millisPerMinute, Qt::LocalTime).offsetFromUtc())
            * 1000;
        cachedMinute = minute;
    }
    const qint64 local = (utcMillis + cachedOffsetMillis) % millisPerDay;
    return local < 0 ? local + millisPerDay : local;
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
    // The signature is the compiler's full function text: return type, specifiers,
    // namespaces, parameters and template arguments are all cut away, so that the line
    // shows just Class::method whatever the compiler wrote.
    return StringUtil::classAndMethodName(signature);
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
    const qint64 millisOfDay = localMillisOfDay(m_time);
    const int hour = int(millisOfDay / 3600000);
    const int minute = int(millisOfDay / 60000 % 60);
    const int second = int(millisOfDay / 1000 % 60);
    const int millis = int(millisOfDay % 1000);
    const QByteArray classAndMethodBytes = classAndMethod().toUtf8();
    const QByteArray messageBytes = m_message.toUtf8();
    QByteArray line;
    line.reserve(32 + classAndMethodBytes.size() + messageBytes.size());
    appendTwoDigits(line, hour);
    line.append(':');
    appendTwoDigits(line, minute);
    line.append(':');
    appendTwoDigits(line, second);
    line.append(':');
    line.append(char('0' + millis / 100));
    appendTwoDigits(line, millis % 100);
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
        // Repeat until neither marker is left: removing one may join the pieces of another.
        for (bool removed = true; removed;) {
            const bool removedOpen = removeAll(line, openMarker);
            const bool removedClose = removeAll(line, closeMarker);
            removed = removedOpen || removedClose;
        }
    }
    m_logLine = line;
    return m_logLine;
}
