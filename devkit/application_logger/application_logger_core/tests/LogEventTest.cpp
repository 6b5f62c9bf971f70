/*
 * Checks how a LogEvent is built from a Qt message and turned into a log line. fromMessage copies
 * the context, unescapes the text and stamps the current time; cutClassAndMethod shortens the
 * compiler's function signature; logLine joins time, severity, place and message into UTF-8 bytes.
 * The static helpers are tested alone first, then the whole path through fromMessage. Because
 * logLine keeps its first result, a test that wants a fixed time sets m_time before calling it.
 */
#include "LogEvent.h"

#include <QDateTime>
#include <QDebug>

#include <gtest/gtest.h>

TEST(LogEventTest, UnescapesWhatTheDebugStreamEscapes)
{
    const struct
    {
        QString escaped;
        QString expected;
    } cases[] = {
        {QStringLiteral("a\\r\\nb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\\rb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\\nb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\\tb"), QStringLiteral("a\tb")},
        {QStringLiteral("say \\\"hi\\\""), QStringLiteral("say \"hi\"")},
        {QStringLiteral("a\\\\b"), QStringLiteral("a\\\\b")},
        {QStringLiteral("\\x41 \\u00e4"), QStringLiteral("\\x41 \\u00e4")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LogEvent::unescapeMessage(c.escaped), c.expected) << c.escaped.toStdString();
}

TEST(LogEventTest, UnescapesQuotedStringsAsTheDebugStreamWritesThem)
{
    QString written;
    // QDebug writes a QString in quotes and escapes its content, which gives real input instead of
    // a handmade one. The outer quotes are part of the text and survive unescaping.
    QDebug(&written).nospace() << QStringLiteral("line1\nline2\t\"q\"");
    EXPECT_EQ(LogEvent::unescapeMessage(written), QStringLiteral("\"line1\r\nline2\t\"q\"\""));

    // The stream doubles a path's backslashes; a backslash before t or n still turns into a TAB
    // or a line break, one backslash staying in front of it.
    written.clear();
    QDebug(&written).nospace() << QStringLiteral("C:\\temp\\new");
    // Traced: the stream writes two backslashes before temp. The first stays, the second joins the
    // t to a TAB, and "emp" follows. Before new, one backslash stays and the other becomes CR LF
    // with the n, leaving "ew".
    EXPECT_EQ(LogEvent::unescapeMessage(written), QStringLiteral("\"C:\\\temp\\\r\new\""));
}

TEST(LogEventTest, CutsClassAndMethodOutOfSignatures)
{
    // Signatures come in the styles of MSVC (__cdecl, "class" before types) and GCC ("[with T =
    // int]", {anonymous}). What remains is the method and at most the innermost class, with its
    // template arguments. The std::function parameters hold parentheses and a __cdecl of their
    // own, so the name has to be sought before the first parenthesis, not the last.
    const struct
    {
        const char *signature;
        const char *expected;
    } cases[] = {
        {"void __cdecl application_logger_impl::ApplicationLoggerImpl::setConfig(const class "
         "ApplicationLoggerConfig &)",
            "ApplicationLoggerImpl::setConfig"},
        {"class QString __cdecl LogSeverity::name(void) const", "LogSeverity::name"},
        {"void __cdecl Foo::bar(int)", "Foo::bar"},
        {"int __cdecl ExecutionMonitor::execute(const class std::function<void __cdecl(void)> &)",
            "ExecutionMonitor::execute"},
        {"void __thiscall Foo::bar(int)", "Foo::bar"},
        {"int __thiscall Foo::bar(int)", "Foo::bar"},
        {"static QString LogSeverity::name(int)", "LogSeverity::name"},
        {"virtual void Foo::bar()", "Foo::bar"},
        {"int ExecutionMonitor::execute(const std::function<void()>&)", "ExecutionMonitor::execute"},
        {"void ns::Foo<T>::bar() [with T = int]", "Foo<T>::bar"},
        {"void application_logger_impl::ApplicationLoggerImpl::setConfig(const ApplicationLoggerConfig&)",
            "ApplicationLoggerImpl::setConfig"},
        {"virtual void {anonymous}::Worker::run()", "Worker::run"},
        {"int main(int, char**)", "main"},
        {"void freeFunction()", "freeFunction"},
        {"", ""},
        {"::", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LogEvent::cutClassAndMethod(QString::fromUtf8(c.signature)), QString::fromUtf8(c.expected))
            << c.signature;
}

TEST(LogEventTest, FormatsTheLineAndRemovesPreMarkers)
{
    // Built from local time because the line shows local time: the expected 09:15:02:007 then
    // holds in whatever time zone the test runs.
    const qint64 time = QDateTime(QDate(2026, 3, 1), QTime(9, 15, 2, 7), Qt::LocalTime).toMSecsSinceEpoch();
    const struct
    {
        QtMsgType type;
        // A null function, as Qt passes when no context is recorded, leaves the place before the
        // colon empty: ":7".
        const char *function;
        int line;
        // Removing a marker can join its surroundings into a new one: "[pr[pre]e]" becomes "[pre]"
        // once the inner marker is gone. Removal must go on until none is left, so the nested case
        // ends as "x".
        QString message;
        // Bytes, not text, so the UTF-8 encoding is checked too. The last literal is split after
        // \x9f because a hex escape would otherwise take in the following e as another digit.
        QByteArray expected;
    } cases[] = {
        {QtWarningMsg, "void Foo::bar()", 42, QStringLiteral("disk almost full"),
            "09:15:02:007 WARNING Foo::bar:42 - disk almost full"},
        {QtFatalMsg, "void Foo::bar()", 1, QStringLiteral("x"), "09:15:02:007 FATAL Foo::bar:1 - x"},
        {QtCriticalMsg, "void Foo::bar()", 1, QStringLiteral("x"), "09:15:02:007 CRITICAL Foo::bar:1 - x"},
        {QtInfoMsg, "void Foo::bar()", 1, QStringLiteral("x"), "09:15:02:007 INFO Foo::bar:1 - x"},
        {QtDebugMsg, "void Foo::bar()", 1, QStringLiteral("x"), "09:15:02:007 DEBUG Foo::bar:1 - x"},
        {QtDebugMsg, nullptr, 7, QStringLiteral("no function"), "09:15:02:007 DEBUG :7 - no function"},
        {QtInfoMsg, "void Foo::bar()", 3, QStringLiteral("[pre]code[/pre] and [pre]more"),
            "09:15:02:007 INFO Foo::bar:3 - code and more"},
        {QtInfoMsg, "void Foo::bar()", 3, QStringLiteral("[pr[pre]e]x[/[/pre]pre]"),
            "09:15:02:007 INFO Foo::bar:3 - x"},
        {QtInfoMsg, "void Foo::bar()", 3, QStringLiteral("Gr\u00fc\u00dfe \u65e5\u672c"),
            "09:15:02:007 INFO Foo::bar:3 - Gr\xc3\xbc\xc3\x9f"
            "e \xe6\x97\xa5\xe6\x9c\xac"},
    };
    for (const auto &c : cases) {
        const QMessageLogContext context("file.cpp", c.line, c.function, "default");
        LogEvent event = LogEvent::fromMessage(c.type, context, c.message);
        // Replaces the time stamped by fromMessage. It has to come before the first logLine call,
        // which fixes the line.
        event.m_time = time;
        EXPECT_EQ(event.logLine(), c.expected);
        // Computed once: the cached line is returned again.
        EXPECT_EQ(event.logLine().constData(), event.logLine().constData());
    }
}

TEST(LogEventTest, LineTimeIsTheLocalTimeOfTheEvent)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Times before 1970 are negative: -1 is the last millisecond of 1969 in UTC, and -86400001
    // lies one day before that. A remainder taken with plain % would be negative there and give a
    // wrong time of day.
    const qint64 times[] = {now, now + 59999, 0, -1, -86400001,
        // Around the daylight-saving changes of many zones in 2026.
        QDateTime(QDate(2026, 3, 29), QTime(0, 59, 59, 999), Qt::UTC).toMSecsSinceEpoch(),
        QDateTime(QDate(2026, 3, 29), QTime(1, 0, 0, 0), Qt::UTC).toMSecsSinceEpoch(),
        QDateTime(QDate(2026, 10, 25), QTime(0, 59, 59, 999), Qt::UTC).toMSecsSinceEpoch(),
        QDateTime(QDate(2026, 10, 25), QTime(1, 0, 0, 1), Qt::UTC).toMSecsSinceEpoch(),
        QDateTime(QDate(2026, 3, 8), QTime(10, 0, 0, 0), Qt::UTC).toMSecsSinceEpoch(),
        QDateTime(QDate(2026, 11, 1), QTime(6, 0, 0, 0), Qt::UTC).toMSecsSinceEpoch()};
    const QMessageLogContext context("file.cpp", 1, "void A::b()", "default");
    for (const qint64 time : times) {
        LogEvent event = LogEvent::fromMessage(QtInfoMsg, context, QStringLiteral("m"));
        event.m_time = time;
        // QDateTime serves as the reference, so the test holds in any time zone, including those
        // with daylight saving.
        const QByteArray expected = QDateTime::fromMSecsSinceEpoch(time, Qt::LocalTime)
                                        .toString(QStringLiteral("hh:mm:ss:zzz"))
                                        .toUtf8();
        // The pattern hh:mm:ss:zzz gives 2+1+2+1+2+1+3 = 12 characters.
        EXPECT_EQ(event.logLine().left(12), expected) << time;
    }
}

TEST(LogEventTest, CarriesTheContextOfTheMessage)
{
    // Taken before the event is made; together with the reading after it, this encloses the
    // stamped time without needing a fixed clock.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QMessageLogContext context("src/Foo.cpp", 12, "void Foo::bar(int)", "crash");
    const LogEvent event = LogEvent::fromMessage(QtCriticalMsg, context, QStringLiteral("a\\tb"));
    EXPECT_FALSE(event.m_isNull);
    EXPECT_EQ(event.m_severity, LogSeverity::critical());
    EXPECT_EQ(event.m_category, QStringLiteral("crash"));
    EXPECT_EQ(event.m_file, QStringLiteral("src/Foo.cpp"));
    // The event keeps the full signature; only classAndMethod shortens it.
    EXPECT_EQ(event.m_function, QStringLiteral("void Foo::bar(int)"));
    EXPECT_EQ(event.m_line, 12);
    EXPECT_EQ(event.m_contextVersion, context.version);
    EXPECT_EQ(event.m_message, QStringLiteral("a\tb"));
    EXPECT_GE(event.m_time, before);
    EXPECT_LE(event.m_time, QDateTime::currentMSecsSinceEpoch());
    EXPECT_EQ(event.classAndMethod(), QStringLiteral("Foo::bar"));

    const LogEvent nullEvent;
    EXPECT_TRUE(nullEvent.m_isNull);
    // 0 is also the value of the fatal severity, so m_isNull is what tells a null event from a
    // fatal one.
    EXPECT_EQ(nullEvent.m_severity.value(), 0);
}
