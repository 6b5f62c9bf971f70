/*
 * Checks how LogFileWriter names, rotates, removes and reopens log files, using real files in a
 * temporary folder. The writer gets its time from a function passed in, so tests decide which
 * millisecond each file is named after. Each writeLine call brings its own configuration, and
 * LogFolders then lists what lies on disk. The application data folder is a process-wide setting,
 * set before and reset after each test.
 */
#include "impl/LogFileWriter.h"
#include "impl/LogFolders.h"

#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

using application_logger_impl::LogFileWriter;
using application_logger_impl::LogFolders;

namespace {

class LogFileWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        LogFolders::setApplicationDataDir(m_folder.filePath(QStringLiteral("appdata")));
    }
    void TearDown() override { LogFolders::setApplicationDataDir(QString()); }

    ApplicationLoggerConfig config(int maxLogFiles) const
    {
        // Console off, files on. The size limit is 0, and even so the tests below expect a new
        // file only after the current one has passed 1 MiB.
        return ApplicationLoggerConfig(
            false, true, LogSeverity::debug(), 0, maxLogFiles, false, QString(), m_folder.path());
    }

    static QByteArray readAll(const QFileInfo &info)
    {
        // A file that cannot be opened reads as empty, which fails the comparisons below because
        // they all expect content.
        QFile file(info.absoluteFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    test_support::TemporaryFolder m_folder;
    // A clock that stands still, so that every file is opened within the same millisecond.
    const qint64 m_now = QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 42), Qt::UTC).toMSecsSinceEpoch();
};

// 1048576 + 2 = 1048578 bytes: one such line alone takes a file past 1 MiB.
const QByteArray bigLine = QByteArray(1048576, 'b') + "\r\n";

} // namespace

TEST_F(LogFileWriterTest, RotationsWithinOneMillisecondLoseNoLines)
{
    LogFileWriter writer([this] { return m_now; });
    const ApplicationLoggerConfig tenFiles = config(10);
    writer.writeLine(tenFiles, "first\r\n");
    // The size is checked before writing, not after: the file holds only 7 bytes here, so the big
    // line still goes into it whole.
    writer.writeLine(tenFiles, bigLine);
    // The file has grown beyond 1 MiB: each of these lines opens a new file.
    writer.writeLine(tenFiles, bigLine);
    writer.writeLine(tenFiles, "third\r\n");

    const QFileInfoList files = LogFolders::logFiles(QDir(m_folder.path()));
    // All three files share one timestamp, so the sequence number keeps them apart. The list must
    // give them in the order they were opened: no number, then 1, then 2.
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files.at(0).fileName(), QStringLiteral("2026-03-01-14-05-09-042.log"));
    EXPECT_EQ(files.at(1).fileName(), QStringLiteral("2026-03-01-14-05-09-042-1.log"));
    EXPECT_EQ(files.at(2).fileName(), QStringLiteral("2026-03-01-14-05-09-042-2.log"));
    EXPECT_EQ(readAll(files.at(0)), "first\r\n" + bigLine);
    EXPECT_EQ(readAll(files.at(1)), bigLine);
    EXPECT_EQ(readAll(files.at(2)), "third\r\n");
    EXPECT_EQ(writer.currentFilePath(), files.at(2).absoluteFilePath());
}

TEST_F(LogFileWriterTest, OneFileKeptRemovesOnlyOlderLogFilesOfTheLogger)
{
    // Near misses: a .log name without a timestamp, an unrelated file, and a timestamped name with
    // something after .log. None may be removed.
    const QStringList foreign = {QStringLiteral("server.log"), QStringLiteral("notes.txt"),
        QStringLiteral("2026-01-01-00-00-00-000.log.old")};
    for (const QString &name : foreign)
        m_folder.writeFile(name, "foreign");
    // Both forms of the logger's own names, with and without a sequence number, must count as old
    // files.
    m_folder.writeFile(QStringLiteral("2025-12-31-23-59-59-999.log"), "older");
    m_folder.writeFile(QStringLiteral("2025-12-31-23-59-59-999-3.log"), "older");

    qint64 now = m_now;
    // Captured by reference, so changing now later moves the writer's clock.
    LogFileWriter writer([&now] { return now; });
    writer.writeLine(config(1), "one\r\n");

    QFileInfoList files = LogFolders::logFiles(QDir(m_folder.path()));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first().absoluteFilePath(), writer.currentFilePath());
    for (const QString &name : foreign)
        EXPECT_TRUE(QFile::exists(m_folder.filePath(name))) << name.toStdString();

    // A later file replaces it.
    writer.writeLine(config(1), bigLine);
    // Milliseconds 042 + 5 = 047, so the new file gets its own timestamp and needs no sequence
    // number.
    now += 5;
    writer.writeLine(config(1), "two\r\n");
    files = LogFolders::logFiles(QDir(m_folder.path()));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first().fileName(), QStringLiteral("2026-03-01-14-05-09-047.log"));
    EXPECT_EQ(readAll(files.first()), "two\r\n");
}

TEST_F(LogFileWriterTest, LineThatCannotBeOpenedIsDroppedAndTheNextOneTriesAgain)
{
    // The configured folder and the application data folder are both files: the current
    // folder is next.
    const QString blocked = m_folder.writeFile(QStringLiteral("blocked"), "x");
    LogFolders::setApplicationDataDir(blocked);
    LogFileWriter writer([this] { return m_now; });
    // "blocked" is a regular file, so no folder can be made below it.
    const ApplicationLoggerConfig blockedConfig(
        false, true, LogSeverity::debug(), 0, 10, false, QString(), blocked + QStringLiteral("/logs"));
    EXPECT_EQ(LogFolders::logsDir(blockedConfig.m_logsDir).absolutePath(), QDir::currentPath());

    // Every name the writer could choose for this millisecond is taken by a folder.
    const QString takenFolder = m_folder.filePath(QStringLiteral("taken"));
    const QString baseName = LogFileWriter::fileNameForTime(m_now);
    // Sequence numbers 0 to 1000 take 1001 names. A folder of the same name keeps a file from
    // being opened for writing.
    for (int sequenceNumber = 0; sequenceNumber <= 1000; ++sequenceNumber)
        ASSERT_TRUE(
            QDir().mkpath(takenFolder + u'/' + LogFolders::withSequenceNumber(baseName, sequenceNumber)));
    const ApplicationLoggerConfig takenConfig(
        false, true, LogSeverity::debug(), 0, 10, false, QString(), takenFolder);
    writer.writeLine(takenConfig, "lost\r\n");
    // An empty path shows that no file is open, so the next line has to try opening one again.
    EXPECT_TRUE(writer.currentFilePath().isEmpty());

    // Freeing a single name is enough, although the clock has not moved. The file then holds
    // "kept" alone: the failed line was not stored for later.
    ASSERT_TRUE(QDir(takenFolder + u'/' + baseName).removeRecursively());
    writer.writeLine(takenConfig, "kept\r\n");
    const QFileInfoList files = LogFolders::logFiles(QDir(takenFolder));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(readAll(files.first()), "kept\r\n");
}
