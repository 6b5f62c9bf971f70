/*
 * Checks whole-file reading, opening and writing against real files in a temporary folder that
 * each test creates for itself. Failures are checked twice: by the return value and by the
 * critical log line, which a capture object collects. The capture has to exist before the failing
 * call, or the line is missed.
 */
#include <gtest/gtest.h>

#include "misc/FileUtil.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QFile>
#include <QFileInfo>

TEST(FileUtil, ReadsEmptyAndLargeFilesWhole)
{
    test_support::TemporaryFolder folder;
    // The old content shows that reading an empty file clears the buffer instead of leaving it as
    // it was.
    QByteArray out = "old";
    EXPECT_TRUE(FileUtil::readAll(folder.writeFile("empty", QByteArray()), &out));
    EXPECT_TRUE(out.isEmpty());

    QByteArray large(3 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i) {
        // 251 divides no power of two, so bytes one block apart differ (4096 % 251 is 80). A block
        // that is lost, repeated or swapped therefore shows in the comparison.
        large[i] = char(i % 251);
    }
    const QString largePath = folder.writeFile("large", large);
    EXPECT_TRUE(FileUtil::readAll(largePath, &out));
    EXPECT_EQ(out, large);
    // Seven bytes past 1 MiB: a reader that works in blocks has to end on a partial one.
    EXPECT_TRUE(FileUtil::readAll(folder.writeFile("odd", large.left(1024 * 1024 + 7)), &out));
    EXPECT_EQ(out, large.left(1024 * 1024 + 7));
}

TEST(FileUtil, ReadFailuresAreLoggedAndLeaveOutAlone)
{
    test_support::TemporaryFolder folder;
    test_support::LogCapture log;
    QByteArray out = "old";
    EXPECT_FALSE(FileUtil::readAll(folder.filePath("missing"), &out));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "File does not exist:"));
    EXPECT_TRUE(log.contains(QtCriticalMsg, folder.filePath("missing")));

    // A folder does exist, so the failure expected here is the one of opening, with its own
    // message.
    EXPECT_FALSE(FileUtil::readAll(folder.path(), &out));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Cannot open file:"));
    EXPECT_EQ(out, "old");
}

TEST(FileUtil, OpenGivesAnOpenFileOrNull)
{
    test_support::TemporaryFolder folder;
    // Declared after the folder, so it is destroyed first and its child file is closed before the
    // folder object goes.
    QObject parent;
    QFile *file = FileUtil::open(folder.writeFile("a", "x"), QIODevice::ReadOnly, &parent);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->isOpen());
    EXPECT_EQ(file->parent(), &parent);

    test_support::LogCapture log;
    EXPECT_EQ(FileUtil::open(folder.filePath("no/such/file"), QIODevice::ReadOnly, &parent), nullptr);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Failed to open File: "));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "ReadOnly"));
    // Only the file of the first call is a child; the failed call must leave no QFile behind on
    // the parent.
    EXPECT_EQ(parent.children().size(), 1);
}

TEST(FileUtil, WriteReplacesContent)
{
    test_support::TemporaryFolder folder;
    // The old content is longer than the new one, so a write that did not truncate would leave
    // "newuch longer old content".
    const QString path = folder.writeFile("f", "a much longer old content");
    EXPECT_TRUE(FileUtil::writeAll(path, "new"));
    QByteArray out;
    ASSERT_TRUE(FileUtil::readAll(path, &out));
    EXPECT_EQ(out, "new");
    EXPECT_TRUE(FileUtil::writeAll(path, QByteArray()));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_TRUE(FileUtil::writeAll(folder.filePath("created"), "c"));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("created")));
}

TEST(FileUtil, WriteFailuresAreReported)
{
    test_support::TemporaryFolder folder;
    test_support::LogCapture log;
    EXPECT_FALSE(FileUtil::writeAll(folder.filePath("missing/f"), "x"));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Failed to open File: "));

    // A device that is always full: the bytes are accepted into the buffer, and the failure
    // shows when they are flushed.
    if (QFileInfo::exists("/dev/full")) {
        log.clear();
        EXPECT_FALSE(FileUtil::writeAll("/dev/full", QByteArray(100, 'x')));
        EXPECT_TRUE(log.contains(QtCriticalMsg, "Error write to File:"));
    }
}
