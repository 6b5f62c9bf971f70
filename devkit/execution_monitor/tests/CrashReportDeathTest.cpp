#include "ApplicationLogger.h"
#include "CoreCrashReporter.h"
#include "ExecutionMonitor.h"
#include "impl/CrashWatchdog.h"
#include "impl/ProcessTermination.h"

#include "test_support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Each crash runs in a child process (a death test), so that this test process survives it.

namespace {

const char *const QuotedAccessViolationText
    = "\"The thread tried to read from or write to a virtual address that "
      "it does not have appropriate access "
      "to.\"";

// In the child: the watchdog gives the report as long as a loaded machine may need. Reading the
// debug information of a sanitizer build for the report's stack takes a fraction of a second
// alone and can take longer than the watchdog's ten seconds beside other work; the watchdog's
// own test sets its time itself.
void giveTheReportTime()
{
    execution_monitor_impl::CrashWatchdog::setTimeoutSeconds(600);
}

// In the child: every report goes into its own file of the folder.
void sendReportsTo(const QString &folder)
{
    giveTheReportTime();
    ExecutionMonitor::setCrashReportHandler([folder](const QString &report) {
        // A folder that takes no file leaves no report, which the test then says.
        for (int i = 0; i < 1000; ++i) {
            QFile file(folder + QStringLiteral("/report-%1.txt").arg(i));
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                file.write(report.toUtf8());
                return;
            }
        }
    });
}

// In the child: the server's own path. The logger writes each report into a crash-report
// file under the application data folder, which lies in the given folder.
void sendReportsToLoggerIn(const QString &folder)
{
    giveTheReportTime();
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
    QCoreApplication::setOrganizationName(QStringLiteral("CrashTestOrganization"));
    QCoreApplication::setApplicationName(QStringLiteral("CrashTest"));
    ApplicationLogger::instance();
    ExecutionMonitor::setCrashReportHandler(&CoreCrashReporter::onCrashReport);
}

// The crash-report files written under the folder, without their header.
QStringList crashReportFilesIn(const QString &folder)
{
    QStringList reports;
    QDirIterator iterator(folder, {QStringLiteral("crash-*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (iterator.hasNext()) {
        QFile file(iterator.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString contents = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(contents.startsWith(
            QStringLiteral("Please, send this crash report to application manufacturer.")));
        EXPECT_TRUE(iterator.filePath().contains(QStringLiteral("/crash_reports/")));
        reports.append(contents.section(QStringLiteral("\r\n\r\n"), 2));
    }
    return reports;
}

QStringList reportsIn(const QString &folder)
{
    QStringList reports;
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QFile file(folder + QLatin1Char('/') + name);
        if (file.open(QIODevice::ReadOnly))
            reports.append(QString::fromUtf8(file.readAll()));
    }
    return reports;
}

QString firstFrameOf(const QString &report)
{
    const qsizetype start = report.indexOf(QStringLiteral("Call stack:\n"));
    if (start < 0)
        return QString();
    return report.mid(start + 12).section(QLatin1Char('\n'), 0, 0);
}

bool endedAfterReport(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == execution_monitor_impl::FatalAppExitStatus;
}

// Never reached: the recursion ends only when the stack is used up.
volatile int recursionEnd = -1;

__attribute__((noinline)) int recurseWithoutEnd(int depth)
{
    if (depth == recursionEnd)
        return depth;
    volatile char buffer[256];
    buffer[0] = static_cast<char>(depth);
    const int result = recurseWithoutEnd(depth + 1);
    return result + buffer[0];
}

volatile int divisionResult = 0;

__attribute__((noinline, no_sanitize("undefined"))) void divideIntegers(int dividend, int divisor)
{
    // Both read at run time, so that the compiler can neither fold nor rewrite the division.
    const volatile int volatileDividend = dividend;
    const volatile int volatileDivisor = divisor;
    divisionResult = volatileDividend / volatileDivisor;
}

__attribute__((noinline)) void executeIllegalInstruction()
{
    __builtin_trap();
}

__attribute__((noinline)) void hitBreakpoint()
{
    asm volatile("int3");
}

__attribute__((noinline)) int readTruncatedMapping(const QString &path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0600);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (descriptor < 0 || ftruncate(descriptor, pageSize) != 0)
        return -1;
    auto *mapping = static_cast<volatile char *>(
        mmap(nullptr, static_cast<size_t>(pageSize), PROT_READ, MAP_SHARED, descriptor, 0));
    if (ftruncate(descriptor, 0) != 0)
        return -1;
    return mapping[0];
}

class DeepRecursionThread : public QThread
{
protected:
    void run() override
    {
        ExecutionMonitor::execute([] { recurseWithoutEnd(0); });
    }
};

} // namespace

TEST(CrashReportDeathTest, CrashInCurrentThreadWritesOneReportAndEndsTheProcess)
{
    test_support::TemporaryFolder folder;
    EXPECT_EXIT(
        {
            sendReportsToLoggerIn(folder.path());
            ExecutionMonitor::execute([] { ExecutionMonitor::simulateCrashInCurrentThread(); });
        },
        endedAfterReport, "");
    const QStringList reports = crashReportFilesIn(folder.path());
    ASSERT_EQ(reports.size(), 1);
    const QString &report = reports.first();
    EXPECT_TRUE(
        report.startsWith(QStringLiteral("Unable to continue because of a hardware or system error:\n\n")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QString::fromUtf8(QuotedAccessViolationText) + QStringLiteral("\n\n")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("\n\nThread: Main Thread\n\n"))) << report.toStdString();
    EXPECT_TRUE(
        firstFrameOf(report).contains(QStringLiteral("ExecutionMonitor::simulateCrashInCurrentThread")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("CrashInCurrentThreadWritesOneReport")))
        << report.toStdString();
    EXPECT_TRUE(report.endsWith(
        QStringLiteral("\n\nSorry, but this error is unrecoverable, application will be closed.")))
        << report.toStdString();
}

TEST(CrashReportDeathTest, CrashInWorkerThreadNamesTheThread)
{
    test_support::TemporaryFolder folder;
    EXPECT_EXIT(
        {
            sendReportsToLoggerIn(folder.path());
            ExecutionMonitor::simulateCrashInWorkerThread();
            // The worker's crash ends the process, with its report or, should no handler take
            // it, by the signal's default action; the main thread waits for that, as long as the
            // watchdog gives the report and a minute more, and then ends the process itself.
            for (int second = 0; second < 600 + 60; ++second)
                ::sleep(1);
            std::_Exit(3);
        },
        endedAfterReport, "");
    const QStringList reports = crashReportFilesIn(folder.path());
    ASSERT_EQ(reports.size(), 1);
    const QString &report = reports.first();
    EXPECT_TRUE(report.contains(QString::fromUtf8(QuotedAccessViolationText))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("\n\nThread: ExecutionMonitorCrashSimulatorWorkerThread\n\n")))
        << report.toStdString();
    EXPECT_TRUE(
        firstFrameOf(report).contains(QStringLiteral("ExecutionMonitor::simulateCrashInCurrentThread")))
        << report.toStdString();
}

TEST(CrashReportDeathTest, StackOverflowOnMonitoredThreadWritesReport)
{
    test_support::TemporaryFolder folder;
    EXPECT_EXIT(
        {
            sendReportsToLoggerIn(folder.path());
            DeepRecursionThread thread;
            thread.setObjectName(QStringLiteral("DeepThread"));
            thread.setStackSize(512 * 1024);
            thread.start();
            thread.wait();
            std::_Exit(0);
        },
        endedAfterReport, "");
    const QStringList reports = crashReportFilesIn(folder.path());
    ASSERT_EQ(reports.size(), 1);
    const QString &report = reports.first();
    EXPECT_TRUE(report.contains(QStringLiteral("\"The thread used up its stack.\""))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Thread: DeepThread"))) << report.toStdString();
    const QString callStack
        = report.section(QStringLiteral("Call stack:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    EXPECT_EQ(callStack.count(QLatin1Char('\n')) + 1, 150);
    EXPECT_TRUE(firstFrameOf(report).contains(QStringLiteral("recurseWithoutEnd"))) << report.toStdString();
}

TEST(CrashReportDeathTest, StackOverflowOnMainThreadWritesReport)
{
    test_support::TemporaryFolder folder;
    EXPECT_EXIT(
        {
            sendReportsTo(folder.path());
            ExecutionMonitor::execute([] { recurseWithoutEnd(0); });
        },
        endedAfterReport, "");
    const QStringList reports = reportsIn(folder.path());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(
        reports.first().contains(QStringLiteral("\"The thread used up its stack.\"\n\nThread: Main Thread")))
        << reports.first().toStdString();
}

TEST(CrashReportDeathTest, EachCrashSignalGivesItsText)
{
    test_support::TemporaryFolder folder;
    const QString mappedFile = folder.filePath(QStringLiteral("mapped.bin"));
    struct Case
    {
        const char *name;
        std::function<void()> crash;
        const char *text;
        const char *function;
    };
    const Case cases[] = {
        {"integer division", [] { divideIntegers(1, QByteArrayLiteral("0").toInt()); },
            "\"The thread tried to divide an integer value by an integer divisor of zero.\"",
            "divideIntegers"},
        {"illegal instruction", [] { executeIllegalInstruction(); },
            "\"The thread tried to execute an invalid instruction.\"", "executeIllegalInstruction"},
        {"breakpoint", [] { hitBreakpoint(); }, "\"A breakpoint was encountered.\"", "hitBreakpoint"},
        {"truncated mapping", [mappedFile] { readTruncatedMapping(mappedFile); },
            "\"The thread tried to access a page that was not present and the system could not load the "
            "page.\"",
            "readTruncatedMapping"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QString reportFolder = folder.filePath(QString::fromUtf8(testCase.name));
        ASSERT_TRUE(QDir().mkpath(reportFolder));
        EXPECT_EXIT(
            {
                sendReportsTo(reportFolder);
                ExecutionMonitor::execute(testCase.crash);
            },
            endedAfterReport, "");
        const QStringList reports = reportsIn(reportFolder);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports.first().contains(QString::fromUtf8(testCase.text)))
            << reports.first().toStdString();
        EXPECT_TRUE(reports.first().contains(QString::fromUtf8(testCase.function)))
            << reports.first().toStdString();
    }
}

TEST(CrashReportDeathTest, CrashOnThreadWithoutMonitorWritesNoReport)
{
    test_support::TemporaryFolder folder;
    EXPECT_EXIT(
        {
            sendReportsTo(folder.path());
            // The handlers are process-wide once any thread has a monitor.
            ExecutionMonitor::execute([] {});
            std::thread unmonitored([] { ExecutionMonitor::simulateCrashInCurrentThread(); });
            unmonitored.join();
            std::_Exit(0);
        },
        [](int status) { return status != 0 && !endedAfterReport(status); }, "");
    EXPECT_TRUE(reportsIn(folder.path()).isEmpty());
}

TEST(CrashReportDeathTest, WatchdogEndsAProcessWhoseReportHangs)
{
    EXPECT_EXIT(
        {
            execution_monitor_impl::CrashWatchdog::setTimeoutSeconds(1);
            // Hangs for far longer than the watchdog waits; a watchdog that never ends it lets
            // the handler return in the end, and the process then ends otherwise.
            ExecutionMonitor::setCrashReportHandler([](const QString &) {
                for (int second = 0; second < 120; ++second)
                    ::sleep(1);
            });
            ExecutionMonitor::execute([] { ExecutionMonitor::simulateCrashInCurrentThread(); });
        },
        testing::KilledBySignal(SIGKILL), "");
}

TEST(CrashReportDeathTest, WithoutHandlerTheReportIsLoggedAtCritical)
{
    EXPECT_EXIT(
        {
            giveTheReportTime();
            ExecutionMonitor::execute([] { ExecutionMonitor::simulateCrashInCurrentThread(); });
        },
        endedAfterReport, "Unable to continue because of a hardware or system error");
}
