/*
 * Drives the logger from message to output: text goes in through Qt's logging macros, the message
 * handler or the fixture's logDirectly, and is then looked for in the log files, the recent lines
 * of logTail, the console, the crash reports and the emitted events. Applying a changed
 * configuration logs lines of its own, so tests that count events usually take the event count
 * after setConfig and look only at what follows. Console output is compared after the capture has
 * been stopped.
 */
#include "ConsoleCapture.h"
#include "LoggerTestFixture.h"

#include "impl/CrashReportUtil.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

using application_logger_impl::ApplicationLoggerImpl;
using application_logger_impl::CrashReportUtil;

namespace {

// The two categories differ only in the case of one letter: "crash" has to produce a report and
// "Crash" must not, which pins the comparison as case sensitive.
Q_LOGGING_CATEGORY(crashCategory, "crash")
Q_LOGGING_CATEGORY(capitalCrashCategory, "Crash")

constexpr int workerCount = 4;
constexpr int roundsPerWorker = 60;
// Long enough that the lines of all workers fill more than two log files of 1 MiB.
const QString padding(2000, u'p');

// The work of one thread, with the source line of each logging macro kept so that the test can
// compare it with the line number in the output. The expected pattern contains Worker::logBurst,
// without the enclosing unnamed namespace, so renaming either part means changing the pattern too.
struct Worker
{
    static inline int debugLine = 0;
    static inline int infoLine = 0;
    static inline int warningLine = 0;
    static inline int criticalLine = 0;

    // Every severity, roundsPerWorker times, each message naming the worker, its severity
    // and a number that grows by one per message.
    static void logBurst(int worker)
    {
        // One counter runs through all severities: round 0 uses 0 to 4, round 2 uses 10 to 14. A
        // lost, doubled or reordered line of a worker therefore shows as a wrong number.
        int sequence = 0;
        for (int round = 0; round < roundsPerWorker; ++round) {
            // __LINE__ + 1 is the line of the macro directly below, so nothing may be put between
            // the two statements, here and in the three pairs that follow.
            debugLine = __LINE__ + 1;
            qDebug().noquote() << "worker" << worker << "DEBUG" << sequence++ << padding;
            infoLine = __LINE__ + 1;
            qInfo().noquote() << "worker" << worker << "INFO" << sequence++ << padding;
            warningLine = __LINE__ + 1;
            qWarning().noquote() << "worker" << worker << "WARNING" << sequence++ << padding;
            criticalLine = __LINE__ + 1;
            qCritical().noquote() << "worker" << worker << "CRITICAL" << sequence++ << padding;
            // qFatal would end the process, so the Fatal message goes straight to the handler with
            // a hand-made context. Its line number 999 is the one that expectedLineOf returns for
            // Fatal.
            const QMessageLogContext context(__FILE__, 999, Q_FUNC_INFO, "default");
            ApplicationLoggerImpl::messageHandler(QtFatalMsg, context,
                QStringLiteral("worker %1 FATAL %2 %3").arg(worker).arg(sequence++).arg(padding));
        }
    }
};

// Gives the line number a logged line must carry. The fields are 0 until logBurst has run, so this
// is useful only after the workers are done; whatever is not one of the four macro severities gets
// the 999 of the hand-made Fatal context.
int expectedLineOf(const QString &severity)
{
    if (severity == QLatin1StringView("DEBUG"))
        return Worker::debugLine;
    if (severity == QLatin1StringView("INFO"))
        return Worker::infoLine;
    if (severity == QLatin1StringView("WARNING"))
        return Worker::warningLine;
    if (severity == QLatin1StringView("CRITICAL"))
        return Worker::criticalLine;
    return 999;
}

// Cuts at each line feed and puts it back, so the pieces keep their exact bytes: "a\r\nb\r\n"
// splits into "a\r", "b\r" and an empty piece, which is dropped, and comes back as "a\r\n" and
// "b\r\n". Empty input gives no lines. A last piece without a line feed gains one.
QList<QByteArray> splitLines(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines)
        line.append('\n');
    return lines;
}

} // namespace

class ApplicationLoggerTest : public LoggerTestFixture
{
};

TEST_F(ApplicationLoggerTest, LinesFromManyThreadsReachConsoleFilesAndRecentLinesIntact)
{
    // The capture starts before the configuration is applied, so setConfig's own lines land in it
    // as well; the console count below skips them because they do not fit the pattern.
    ConsoleCapture console(m_folder.path());
    m_logger->setConfig(
        ApplicationLoggerConfig(true, true, LogSeverity::debug(), 0, 10, false, QString(), logsPath()));

    std::vector<std::unique_ptr<QThread>> threads;
    // The worker number is captured by value, since the loop variable changes before the thread
    // runs. All threads are created first and started afterwards, so that their bursts overlap as
    // much as possible.
    for (int worker = 0; worker < workerCount; ++worker)
        threads.emplace_back(QThread::create([worker] { Worker::logBurst(worker); }));
    for (auto &thread : threads)
        thread->start();
    // Every worker has to finish before the files, the events and the recorded line numbers are
    // read, or the counts would be taken from a half-written log.
    for (auto &thread : threads)
        ASSERT_TRUE(thread->wait(60000));
    // Restores the console before the checks, so that failure messages reach the real output and
    // the captured files no longer grow.
    console.stop();

    // Groups 1 to 4 are the time, 5 the severity the logger wrote, 6 the source line, 7 the
    // worker, 8 the severity named in the message and 9 the sequence number. Anchors at both ends
    // reject a line with a piece of another thread's line in it. The worker is a single digit,
    // which holds up to ten workers.
    const QRegularExpression form(
        QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d):(\\d{3}) (FATAL|CRITICAL|WARNING|INFO|DEBUG) "
                       "Worker::logBurst:(\\d+) - worker (\\d) (\\w+) (\\d+) p+\r\n$"));
    // 4 * 60 * 5 = 1200 lines from the workers. The event check further down adds 3 for the lines
    // that setConfig emits about itself.
    const int expectedCount = workerCount * roundsPerWorker * 5;

    // The files: every line whole, in the exact form, each worker's lines in order, none lost.
    const QList<QByteArray> fileLines = logFileLines();
    // Next number expected from each worker. The order between workers is left open, since the
    // threads run freely; only the order within one worker is required.
    std::vector<int> nextSequence(workerCount, 0);
    int workerLines = 0;
    for (const QByteArray &line : fileLines) {
        if (line.contains("ApplicationLoggerImpl::setConfig:"))
            continue;
        const QRegularExpressionMatch match = form.match(QString::fromUtf8(line));
        ASSERT_TRUE(match.hasMatch()) << line.left(120).toStdString();
        // The severity in the line's prefix must agree with the one in its text, which ties prefix
        // and message to the same call.
        EXPECT_EQ(match.captured(5), match.captured(8));
        EXPECT_EQ(match.captured(6).toInt(), expectedLineOf(match.captured(5)));
        const int worker = match.captured(7).toInt();
        // The increment happens on a mismatch too, so one lost line makes all later lines of that
        // worker fail.
        EXPECT_EQ(match.captured(9).toInt(), nextSequence[worker]++);
        ++workerLines;
    }
    EXPECT_EQ(workerLines, expectedCount);
    // The lines filled several files; a file was closed only after it grew beyond 1 MiB.
    const QFileInfoList files = m_logger->logFilePaths();
    ASSERT_GE(files.size(), 3);
    // The last file is left out because it is still being filled. A file is closed by the line
    // that takes it past 1048576 bytes, so it exceeds the limit by less than one line; 2200 is a
    // little more than the longest line here.
    for (qsizetype i = 0; i + 1 < files.size(); ++i) {
        EXPECT_GT(files.at(i).size(), 1048576);
        EXPECT_LT(files.at(i).size(), 1048576 + 2200);
    }

    // The console: Fatal, Critical and Warning on standard error, Info and Debug on standard output.
    const auto countOnConsole = [&form](const QByteArray &bytes, const QStringList &severities) {
        int count = 0;
        for (const QByteArray &line : splitLines(bytes)) {
            const QRegularExpressionMatch match = form.match(QString::fromUtf8(line));
            if (!match.hasMatch())
                continue;
            EXPECT_TRUE(severities.contains(match.captured(5))) << line.left(80).toStdString();
            ++count;
        }
        return count;
    };
    // 4 * 60 * 3 = 720 lines are expected on standard error and 4 * 60 * 2 = 480 on standard
    // output.
    EXPECT_EQ(countOnConsole(console.standardError(), {"FATAL", "CRITICAL", "WARNING"}),
        workerCount * roundsPerWorker * 3);
    EXPECT_EQ(countOnConsole(console.standardOutput(), {"INFO", "DEBUG"}), workerCount * roundsPerWorker * 2);

    // The signal: one event per line.
    EXPECT_EQ(events().size(), expectedCount + 3);

    // The recent lines: the newest whole lines of the files, at most 1 MiB.
    QByteArray allFileBytes;
    for (const QByteArray &line : fileLines)
        allFileBytes += line;
    // A negative count asks for all recent lines. Old lines are dropped whole, so the result may
    // fall short of 1 MiB, but by less than one line, hence the same margin of 2200 bytes.
    const QByteArray tail = m_logger->logTail(-1).toUtf8();
    EXPECT_LE(tail.size(), 1048576);
    EXPECT_GT(tail.size(), 1048576 - 2200);
    EXPECT_TRUE(allFileBytes.endsWith(tail));
    // The two bytes just before the tail must end a line, which proves that the tail begins at the
    // start of a line and not in the middle of one.
    EXPECT_TRUE(allFileBytes.mid(allFileBytes.size() - tail.size() - 2, 2) == "\r\n");
}

TEST_F(ApplicationLoggerTest, WritesTheExactLineWithLocalTimeAndCrLf)
{
    m_logger->setConfig(fileConfig(LogSeverity::debug()));
    // Taken after setConfig, so the events about the configuration itself stay out of the
    // comparison.
    const int before = events().size();
    // The signature shrinks to Foo::bar: return type, calling convention and parameters are left
    // out. The second message has no function, which leaves nothing before ":7", and its [pre] and
    // [/pre] markers disappear from the text.
    logDirectly(QtWarningMsg, "void __cdecl Foo::bar(int)", 42, QStringLiteral("disk almost full"));
    logDirectly(QtInfoMsg, nullptr, 7, QStringLiteral("[pre]no function[/pre]"));

    const QList<LogEvent> emitted = events().mid(before);
    ASSERT_EQ(emitted.size(), 2);
    // The expected time comes from the event itself, not from the clock, so the test does not
    // depend on when the line was written.
    const auto timeOf = [](const LogEvent &event) {
        return QDateTime::fromMSecsSinceEpoch(event.m_time, Qt::LocalTime)
            .toString(QStringLiteral("hh:mm:ss:zzz"))
            .toUtf8();
    };
    const QByteArray expected = timeOf(emitted.at(0)) + " WARNING Foo::bar:42 - disk almost full\r\n"
        + timeOf(emitted.at(1)) + " INFO :7 - no function\r\n";
    const QList<QByteArray> lines = logFileLines();
    ASSERT_GE(lines.size(), 2);
    // Only the last two lines are compared, since setConfig has already put lines into the same
    // file.
    EXPECT_EQ(lines.at(lines.size() - 2) + lines.last(), expected);
    EXPECT_TRUE(m_logger->logTail(-1).endsWith(QString::fromUtf8(expected)));
}

TEST_F(ApplicationLoggerTest, UnescapesMessagesOfTheDebugStream)
{
    m_logger->setConfig(fileConfig(LogSeverity::debug()));
    // Without noquote the debug stream puts strings in quotes and escapes them, so the line break
    // in "two\nlines" reaches the handler as a backslash and an n. The logger has to turn it back
    // into a line break, written as CR LF.
    qInfo() << "path" << QStringLiteral("C:\\temp\\new") << QStringLiteral("two\nlines\tand \"quotes\"");
    const QString tail = m_logger->logTail(-1);
    EXPECT_TRUE(
        tail.endsWith(QStringLiteral(" - path \"C:\\\temp\\\r\new\" \"two\r\nlines\tand \"quotes\"\"\r\n")))
        << tail.toStdString();
}

TEST_F(ApplicationLoggerTest, MaxSeverityDropsLessSevereEventsEverywhere)
{
    ConsoleCapture console(m_folder.path());
    m_logger->setConfig(
        ApplicationLoggerConfig(true, true, LogSeverity::warning(), 0, 10, false, QString(), logsPath()));
    const int before = events().size();
    qDebug() << "dropped debug";
    qInfo() << "dropped info";
    qWarning() << "kept warning";
    qCritical() << "kept critical";
    console.stop();

    EXPECT_EQ(console.standardOutput(), QByteArray());
    EXPECT_TRUE(console.standardError().contains("kept warning"));
    EXPECT_TRUE(console.standardError().contains("kept critical"));
    const QList<QByteArray> fileLines = logFileLines();
    // Exactly two lines, because the Info lines of setConfig are less severe than Warning and are
    // dropped as well.
    ASSERT_EQ(fileLines.size(), 2);
    EXPECT_TRUE(fileLines.at(0).contains(" WARNING ") && fileLines.at(0).contains("kept warning"));
    EXPECT_TRUE(fileLines.at(1).contains(" CRITICAL ") && fileLines.at(1).contains("kept critical"));
    EXPECT_EQ(m_logger->logTail(-1).toUtf8(), fileLines.at(0) + fileLines.at(1));
    EXPECT_EQ(events().size() - before, 2);
}

TEST_F(ApplicationLoggerTest, FilterAcceptsPatternsFoundAtTheStartOfClassAndMethod)
{
    // Patterns are tried at the start of "Foo::bar". "Foo" is enough as a prefix, "bar" fails
    // because it stands later, and "*bar" works because the star covers "Foo::". Case matters.
    // Each line is a pattern of its own, with LF, CR or CR LF as the break; lines starting with #
    // and empty lines do not count. An enabled filter without a single pattern lets nothing
    // through.
    const struct
    {
        const char *filterText;
        const char *function;
        bool logged;
    } cases[] = {
        {"Foo*", "void Foo::bar()", true},
        {"*bar", "void Foo::bar()", true},
        {"Foo", "void Foo::bar()", true},
        {"bar", "void Foo::bar()", false},
        {"foo*", "void Foo::bar()", false},
        {"F[aeiou]o::b?r", "void Foo::bar()", true},
        {"# Foo\n\nBaz", "void Foo::bar()", false},
        {"#Foo\r\nBaz\rFoo::bar", "void Foo::bar()", true},
        {"# only comments\n\n#Foo\r\n", "void Foo::bar()", false},
        {"", "void Foo::bar()", false},
    };
    for (const auto &c : cases) {
        m_logger->setConfig(ApplicationLoggerConfig(
            false, false, LogSeverity::debug(), 0, 10, true, QString::fromUtf8(c.filterText), QString()));
        // Console and files are off, so the event is the evidence that the filter let the message
        // pass. Counting after setConfig keeps its own messages out.
        const int before = events().size();
        logDirectly(QtInfoMsg, c.function, 1, QStringLiteral("filtered"));
        EXPECT_EQ(events().size() - before, c.logged ? 1 : 0) << c.filterText;
    }
    // The breaks give "#x", "A*", an empty line, "B?", another empty line and "C"; without the
    // comment and the empty lines, 3 patterns remain.
    EXPECT_EQ(ApplicationLoggerImpl::parseFilterPatterns(QStringLiteral("#x\r\nA*\r\rB?\n\nC")).size(), 3);
}

TEST_F(ApplicationLoggerTest, CriticalCrashMessagesWriteCrashReportsWhateverTheConfiguration)
{
    // Each configuration would hold back an ordinary Critical message in its own way, for instance
    // a limit of Fatal or a filter that matches no function here. The report has to be written all
    // the same.
    const ApplicationLoggerConfig silencing[] = {
        quietConfig(),
        ApplicationLoggerConfig(false, false, LogSeverity::fatal(), 0, 10, false, QString(), QString()),
        ApplicationLoggerConfig(
            false, false, LogSeverity::debug(), 0, 10, true, QStringLiteral("Nothing*"), QString()),
    };
    // Reports stay in the folder from round to round, so the expected number keeps growing.
    int reports = 0;
    for (const ApplicationLoggerConfig &config : silencing) {
        m_logger->setConfig(config);
        qCCritical(crashCategory).noquote() << "Exception: access violation\nThread: Main Thread";
        ++reports;
        const QFileInfoList files = m_logger->crashReportFilePaths();
        ASSERT_EQ(files.size(), reports);
        // The list is ordered oldest first, so the last entry is the report just written.
        QFile file(files.last().absoluteFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        EXPECT_TRUE(
            content.startsWith("Please, send this crash report to application manufacturer.\r\n\r\n"));
        // The report text keeps its bare line feeds, while the header around it uses CR LF.
        EXPECT_TRUE(content.endsWith("\r\n\r\nException: access violation\nThread: Main Thread"));
    }

    // The report's path is logged at Debug, and the report itself as an ordinary Critical line.
    m_logger->setConfig(fileConfig(LogSeverity::debug()));
    qCCritical(crashCategory).noquote() << "logged report";
    ++reports;
    const QString path = m_logger->crashReportFilePaths().last().absoluteFilePath();
    const QString tail = m_logger->logTail(-1);
    EXPECT_TRUE(tail.contains(QStringLiteral(" DEBUG ApplicationLoggerImpl::messageHandler:")));
    EXPECT_TRUE(
        tail.contains(QStringLiteral(" - Wrote new Crash Report by path: ") + path + QStringLiteral("\r\n")));
    EXPECT_TRUE(tail.endsWith(QStringLiteral(" - logged report\r\n")));
    // The line with the path comes first because the report is written before the Critical message
    // itself is logged.
    EXPECT_LT(tail.indexOf(QStringLiteral("Wrote new Crash Report")),
        tail.indexOf(QStringLiteral("logged report")));

    // A report needs both the exact category and the Critical severity. Each of these three
    // messages fails one condition, so the count stays at 4: three from the loop and one logged
    // with files on.
    qCWarning(crashCategory) << "not a crash report";
    qCCritical(capitalCrashCategory) << "not a crash report either";
    qCritical() << "nor this";
    EXPECT_EQ(m_logger->crashReportFilePaths().size(), reports);

    m_logger->deleteAllCrashReports();
    EXPECT_TRUE(m_logger->crashReportFilePaths().isEmpty());
    EXPECT_EQ(
        m_logger->crashReportsDirPath().absolutePath(), appDataPath() + QStringLiteral("/crash_reports"));
    EXPECT_TRUE(m_logger->newCrashReportFileName().startsWith(QStringLiteral("crash-")));
}

TEST_F(ApplicationLoggerTest, ApplyingAConfigurationLogsItOnlyWhenItChanges)
{
    const ApplicationLoggerConfig withFiles = fileConfig(LogSeverity::debug());
    int before = events().size();
    m_logger->setConfig(withFiles);
    QList<LogEvent> emitted = events().mid(before);
    ASSERT_EQ(emitted.size(), 3);
    EXPECT_EQ(emitted.at(0).m_message, QStringLiteral("Logs write to a log files are: ENABLED"));
    EXPECT_EQ(emitted.at(1).m_message, QStringLiteral("Current Logs directory: ") + logsPath());
    EXPECT_EQ(emitted.at(2).m_message,
        QStringLiteral("Current Crash Reports directory: ") + appDataPath()
            + QStringLiteral("/crash_reports"));
    for (const LogEvent &event : emitted) {
        EXPECT_EQ(event.m_severity, LogSeverity::info());
        EXPECT_EQ(event.classAndMethod(), QStringLiteral("ApplicationLoggerImpl::setConfig"));
    }
    EXPECT_TRUE(QDir(logsPath()).exists());
    EXPECT_EQ(m_logger->config(), withFiles);

    before = events().size();
    // An equal configuration changes nothing, so no line may be logged about it.
    m_logger->setConfig(withFiles);
    EXPECT_EQ(events().size(), before);

    m_logger->setConfig(quietConfig());
    // The earlier count still serves here, since applying the equal configuration added no event.
    emitted = events().mid(before);
    // With files off there is no logs folder to report; the events are emitted all the same.
    ASSERT_EQ(emitted.size(), 2);
    EXPECT_EQ(emitted.at(0).m_message, QStringLiteral("Logs write to a log files are: DISABLED"));
    EXPECT_TRUE(emitted.at(1).m_message.startsWith(QStringLiteral("Current Crash Reports directory: ")));
}

TEST_F(ApplicationLoggerTest, LogTailTakesTheOldestRetainedBytes)
{
    // The checks below count exact bytes, so the test needs a logger that starts without recent
    // lines.
    EXPECT_EQ(m_logger->logTail(-1), QString());
    logDirectly(QtInfoMsg, "void A::b()", 1, QStringLiteral("first"));
    // This character takes two bytes in UTF-8, so the line ends in C3 A4 0D 0A. Cutting three
    // bytes off the end, as done below, leaves a lone C3.
    logDirectly(QtInfoMsg, "void A::b()", 2, QStringLiteral("\u00e4"));
    const QByteArray all = m_logger->logTail(-1).toUtf8();
    const QList<QByteArray> lines = splitLines(all);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).endsWith(" INFO A::b:1 - first\r\n"));
    EXPECT_TRUE(lines.at(1).endsWith(" INFO A::b:2 - \xc3\xa4\r\n"));

    // Zero gives nothing, unlike a negative count, which gives everything.
    EXPECT_EQ(m_logger->logTail(0), QString());
    // A positive count is in bytes and is taken from the oldest end: the length of the first line
    // returns just that line. A count beyond the retained bytes returns all of them.
    EXPECT_EQ(m_logger->logTail(int(lines.at(0).size())).toUtf8(), lines.at(0));
    EXPECT_EQ(m_logger->logTail(int(all.size()) + 100).toUtf8(), all);
    // A cut inside the two bytes of the last character decodes as a replacement character.
    EXPECT_TRUE(m_logger->logTail(int(all.size()) - 3).endsWith(QChar(QChar::ReplacementCharacter)));

    // A single line longer than the limit takes everything with it.
    logDirectly(QtInfoMsg, "void A::b()", 3, QString(1048576, u'y'));
    // The message alone fills the 1048576 bytes and its prefix goes past them. Since only whole
    // lines are dropped, the older lines go first and then this one too.
    EXPECT_EQ(m_logger->logTail(-1), QString());
}

TEST_F(ApplicationLoggerTest, RecentLinesStayWithinTheLimit)
{
    // 1200 lines of about 1030 bytes come to roughly 1.2 MB, more than the limit, so the oldest
    // must go. The lower bound of 1100 bytes under the limit leaves room for one dropped line.
    const QString message(1000, u'r');
    for (int i = 0; i < 1200; ++i)
        logDirectly(QtDebugMsg, "void A::b()", i, message);
    const QByteArray tail = m_logger->logTail(-1).toUtf8();
    EXPECT_LE(tail.size(), 1048576);
    EXPECT_GT(tail.size(), 1048576 - 1100);
    EXPECT_TRUE(tail.endsWith(" DEBUG A::b:1199 - " + message.toUtf8() + "\r\n"));
}

TEST_F(ApplicationLoggerTest, RotatesBySizeAndKeepsTheConfiguredNumberOfFiles)
{
    m_logger->setConfig(fileConfig(LogSeverity::debug(), 0, 3));
    const QString message(100000, u'z');
    // Ten lines of about 100030 bytes stay under 1048576 and the eleventh goes past it, so each
    // full file holds 11. The 64 lines make five full files and a sixth with 9; the three kept
    // hold 11 + 11 + 9 = 31 lines.
    const int total = 64;
    for (int i = 0; i < total; ++i)
        logDirectly(QtDebugMsg, "void A::b()", i, message);

    const QFileInfoList files = m_logger->logFilePaths();
    ASSERT_EQ(files.size(), 3);
    for (qsizetype i = 0; i + 1 < files.size(); ++i) {
        EXPECT_GT(files.at(i).size(), 1048576);
        EXPECT_LE(files.at(i).size(), 1048576 + 100040);
    }
    // The files kept hold the newest lines without a gap.
    const QList<QByteArray> lines = logFileLines();
    ASSERT_FALSE(lines.isEmpty());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // With 31 lines left, the first must be number 64 - 31 = 33 and the last 63. A gap, or a
        // newer file deleted in place of an older one, breaks the match.
        const QByteArray expectedPart = " DEBUG A::b:" + QByteArray::number(total - lines.size() + i) + " - ";
        EXPECT_TRUE(lines.at(i).contains(expectedPart)) << i;
    }
    EXPECT_EQ(m_logger->logsDirPath().absolutePath(), logsPath());
}

TEST_F(ApplicationLoggerTest, UncreatableLogsFolderFallsBackToTheApplicationDataFolder)
{
    // A plain file takes the place of the parent folder, so "blocker/logs" cannot be created and
    // the next choice has to be used.
    const QString blocker = m_folder.writeFile(QStringLiteral("blocker"), "x");
    m_logger->setConfig(ApplicationLoggerConfig(
        false, true, LogSeverity::debug(), 0, 10, false, QString(), blocker + QStringLiteral("/logs")));
    qInfo() << "somewhere";
    EXPECT_EQ(m_logger->logsDirPath().absolutePath(), appDataPath() + QStringLiteral("/logs"));
    const QFileInfoList files = m_logger->logFilePaths();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first().absolutePath(), appDataPath() + QStringLiteral("/logs"));
}

TEST_F(ApplicationLoggerTest, ANewLogsFolderTakesTheNextLine)
{
    m_logger->setConfig(fileConfig(LogSeverity::debug()));
    qInfo() << "into the first folder";
    const QString second = m_folder.filePath(QStringLiteral("second"));
    // Only the folder changes. The file still open in the first folder must not receive the next
    // line, and the listing has to follow the new folder.
    m_logger->setConfig(
        ApplicationLoggerConfig(false, true, LogSeverity::debug(), 0, 10, false, QString(), second));
    qInfo() << "into the second folder";

    const QFileInfoList files = m_logger->logFilePaths();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first().absolutePath(), second);
    QFile file(files.first().absoluteFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_FALSE(content.contains("into the first folder"));
    // Compared by its end, because the change of configuration logs lines of its own.
    EXPECT_TRUE(content.endsWith(" - into the second folder\r\n"));
}
