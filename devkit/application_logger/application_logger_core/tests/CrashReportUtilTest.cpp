/*
 * Checks how crash reports are written, named, listed and deleted, and which file names count as
 * the logger's own. The fixture points the application data folder at a temporary one, so reports
 * pass through the real file system without reaching the user's folders. The last test looks at
 * names alone and needs no folder.
 */
#include "impl/CrashReportUtil.h"
#include "impl/LogFolders.h"

#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <gtest/gtest.h>

using application_logger_impl::CrashReportUtil;
using application_logger_impl::LogFolders;

namespace {

// The folder setting is static and outlives a test, so TearDown resets it; otherwise later tests
// would be left with the path of a temporary folder that belonged to this one.
class CrashReportUtilTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_appData.isValid());
        LogFolders::setApplicationDataDir(m_appData.path());
    }
    void TearDown() override { LogFolders::setApplicationDataDir(QString()); }

    // Uses EXPECT because the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    QByteArray readAll(const QString &path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    // A new folder for each test, so the counts of listed reports start from zero.
    test_support::TemporaryFolder m_appData;
};

} // namespace

TEST_F(CrashReportUtilTest, WritesHeaderAndReportIntoNamedFile)
{
    // Gives the header a known version to compare with.
    QCoreApplication::setApplicationVersion(QStringLiteral("9.0.1.2"));
    test_support::LogCapture capture;
    // Line breaks, quotes and a character outside ASCII show that the report reaches the file
    // unchanged, encoded as UTF-8.
    const QString report
        = QStringLiteral("Exception: access violation\nThread: \"Main Thread\"\nStack: \u00e4");

    const QString path = CrashReportUtil::handle(report);

    ASSERT_FALSE(path.isEmpty());
    const QFileInfo info(path);
    EXPECT_EQ(info.absolutePath(), m_appData.path() + QStringLiteral("/crash_reports"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^crash-\\d\\d-\\d\\d-\\d{4}-\\d\\d-\\d\\d-\\d\\d\\.log$"))
                    .match(info.fileName())
                    .hasMatch())
        << info.fileName().toStdString();

    const QByteArray content = readAll(path);
    // The dot has to match line breaks because the last group, the report, spans several lines.
    // The timestamp has English style names, no leading zero in the day and ends in GMT, as in
    // "Sun Mar 1 14:05:09 2026 GMT".
    const QRegularExpression layout(
        QStringLiteral("^Please, send this crash report to application manufacturer\\.\r\n\r\n"
                       "Timestamp: [A-Z][a-z]{2} [A-Z][a-z]{2} [1-9]\\d? \\d\\d:\\d\\d:\\d\\d \\d{4} GMT\r\n"
                       "Application: (.*)\r\nVersion: (.*)\r\nPlatform: (.*)\r\n\r\n(.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = layout.match(QString::fromUtf8(content));
    ASSERT_TRUE(match.hasMatch()) << content.toStdString();
    EXPECT_EQ(match.captured(1), QCoreApplication::applicationName());
    EXPECT_EQ(match.captured(2), QStringLiteral("9.0.1.2"));
    EXPECT_EQ(match.captured(3), QSysInfo::prettyProductName());
    EXPECT_EQ(match.captured(4), report);

    EXPECT_TRUE(capture.contains(QtDebugMsg, QStringLiteral("Wrote new Crash Report by path: ") + path));
}

TEST_F(CrashReportUtilTest, ReportsInTheSameSecondGetDistinctListedFiles)
{
    // The time in the name goes only down to the second, so reports written in quick succession
    // need the sequence number to stay apart.
    QStringList paths;
    for (int i = 0; i < 3; ++i)
        paths.append(CrashReportUtil::handle(QStringLiteral("report %1").arg(i)));

    EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()).size(), 3);
    const QFileInfoList listed = CrashReportUtil::crashReportFilePaths();
    ASSERT_EQ(listed.size(), 3);
    // Files of the same second may not differ in modification time either, so the order can depend
    // on the sequence number in the name.
    for (int i = 0; i < 3; ++i) {
        // Oldest first, and each report kept its own text.
        EXPECT_EQ(listed.at(i).absoluteFilePath(), paths.at(i));
        EXPECT_TRUE(readAll(paths.at(i)).endsWith(QStringLiteral("report %1").arg(i).toUtf8()));
    }
}

TEST_F(CrashReportUtilTest, DeletesOnlyItsOwnFiles)
{
    CrashReportUtil::handle(QStringLiteral("one"));
    CrashReportUtil::handle(QStringLiteral("two"));
    const QDir dir = CrashReportUtil::crashReportsDirPath();
    // Near misses: no crash prefix, a prefix without a time, and a complete name with the wrong
    // extension. All three must survive the deletion.
    const QStringList foreign = {QStringLiteral("other.log"), QStringLiteral("crash-notes.log"),
        QStringLiteral("crash-01-03-2026-14-05-09.txt")};
    for (const QString &name : foreign) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    CrashReportUtil::deleteAllCrashReports();

    EXPECT_TRUE(CrashReportUtil::crashReportFilePaths().isEmpty());
    for (const QString &name : foreign)
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name.toStdString();
}

TEST_F(CrashReportUtilTest, FallsBackToCurrentFolderWhenCrashFolderCannotBeCreated)
{
    // A file where the application data folder should be makes every folder below it impossible.
    const QString blocked = m_appData.writeFile(QStringLiteral("blocked"), "x");
    // Replaces the folder chosen in SetUp; TearDown resets this one too.
    LogFolders::setApplicationDataDir(blocked);
    EXPECT_EQ(CrashReportUtil::crashReportsDirPath().absolutePath(), QDir::currentPath());
}

TEST(LogFoldersTest, RecognisesOnlyTheLoggersOwnNames)
{
    // The milliseconds need three digits, so "-04.log" fails, and a hyphen after them must be
    // followed by digits. Crash names put the day first, so "crash-2026-03-01" does not fit. The
    // whole name has to match, which rules out ".log.bak". No row is accepted as both kinds.
    const struct
    {
        const char *name;
        bool isLog;
        bool isCrash;
    } cases[] = {
        {"2026-03-01-14-05-09-042.log", true, false},
        {"2026-03-01-14-05-09-042-1.log", true, false},
        {"2026-03-01-14-05-09-042-17.log", true, false},
        {"2026-03-01-14-05-09-042-.log", false, false},
        {"2026-03-01-14-05-09-042-x.log", false, false},
        {"2026-03-01-14-05-09-04.log", false, false},
        {"2026-03-01-14-05-09-042.txt", false, false},
        {"server.log", false, false},
        {"crash-01-03-2026-14-05-09.log", false, true},
        {"crash-01-03-2026-14-05-09-3.log", false, true},
        {"crash-2026-03-01-14-05-09.log", false, false},
        {"crash-01-03-2026-14-05-09.log.bak", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LogFolders::isLogFileName(QString::fromLatin1(c.name)), c.isLog) << c.name;
        EXPECT_EQ(LogFolders::isCrashReportFileName(QString::fromLatin1(c.name)), c.isCrash) << c.name;
    }
}
