/*
 * Checks how a path is taken apart and put together again, and how CZipFile behaves on a real
 * disk. The path test is pure string work and mostly uses Windows forms, whatever the platform.
 * The file tests work in a temporary folder and reuse one CZipFile object through several opens,
 * so each step depends on the state the one before it left. Failures are expected as a
 * CZipException whose cause is the system's error number.
 */
#include "CZipException.h"
#include "CZipFile.h"
#include "CZipPathComponent.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// One path and the parts expected from it. An empty string means that the part is absent; fullPath
// is what the parts give when joined again.
struct ZipPathRow
{
    const char *path;
    const char *prefix;
    const char *drive;
    const char *folder;
    const char *title;
    const char *extension;
    const char *fullPath;
};

} // namespace

TEST(ZipPathComponent, SplitsAndReassemblesThePathTable)
{
    const ZipPathRow table[] = {
        {R"(C:\dir\sub\file.tar.gz)", "", "C:", R"(dir\sub)", "file.tar", "gz", R"(C:\dir\sub\file.tar.gz)"},
        {"file.txt", "", "", "", "file", "txt", R"(.\file.txt)"},
        {"C:file.txt", "", "C:", "", "file", "txt", R"(C:\file.txt)"},
        {R"(\\host\share\x.zip)", R"(\\)", "", R"(host\share)", "x", "zip", R"(\\host\share\x.zip)"},
        {R"(\\?\C:\a\b.zip)", R"(\\?\)", "C:", "a", "b", "zip", R"(\\?\C:\a\b.zip)"},
        {R"(\\?\unc\srv\sh\b.zip)", R"(\\?\unc\)", "", R"(srv\sh)", "b", "zip", R"(\\?\unc\srv\sh\b.zip)"},
        {R"(\\?\UNC\srv\b.zip)", R"(\\?\UNC\)", "", "srv", "b", "zip", R"(\\?\UNC\srv\b.zip)"},
        {"name.", "", "", "", "name", "", R"(.\name)"},
        {".hidden", "", "", "", "", "hidden", R"(.\.hidden)"},
        {R"(a/b\c.txt)", "", "", "a/b", "c", "txt", R"(a/b\c.txt)"},
        {R"(a\b/c.txt)", "", "", R"(a\b/)", "c", "txt", R"(a\b/\c.txt)"},
    };
    for (const ZipPathRow &row : table) {
        SCOPED_TRACE(row.path);
        const CZipPathComponent path(QString::fromUtf8(row.path));
        EXPECT_EQ(path.prefix(), QString::fromUtf8(row.prefix));
        EXPECT_EQ(path.drive(), QString::fromUtf8(row.drive));
        EXPECT_EQ(path.folder(), QString::fromUtf8(row.folder));
        EXPECT_EQ(path.fileTitle(), QString::fromUtf8(row.title));
        EXPECT_EQ(path.extension(), QString::fromUtf8(row.extension));
        EXPECT_EQ(path.fullPath(), QString::fromUtf8(row.fullPath));
    }

    CZipPathComponent native(QStringLiteral("/d/name.zip"));
    // Leading dots of the new extension are dropped, so "...z01" gives z01 and ".." leaves no
    // extension, and no dot, at all.
    native.replaceExtension(QStringLiteral("...z01"));
    EXPECT_EQ(native.extension(), QStringLiteral("z01"));
    EXPECT_EQ(native.nativePath(), QStringLiteral("/d/name.z01"));
    native.replaceExtension(QStringLiteral(".."));
    EXPECT_EQ(native.nameWithExtension(), QStringLiteral("name"));
}

TEST(ZipFile, ReadsWritesAndSeeksAFileOnDisk)
{
    test_support::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("data.bin"));
    CZipFile file;
    EXPECT_TRUE(file.isClosed());
    ASSERT_TRUE(
        file.open(path, CZipFile::ModeReadWrite | CZipFile::ModeCreate, CZipAbstractFile::ErrorMode::Raise));
    EXPECT_EQ(file.filePath(), path);
    // A newly created file must give the group no reading and others neither reading nor writing.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
        QFileDevice::Permissions());
    file.write("0123456789", 10);
    file.flush();
    EXPECT_EQ(file.seek(4, CZipAbstractFile::Begin), 4u);
    // Asking for the length must not move the position, which the next line still finds at 4.
    EXPECT_EQ(file.length(), 10u);
    EXPECT_EQ(file.position(), 4u);
    char buffer[16] = {};
    // Six bytes are left from position 4 of 10. A short count is the normal answer near the end,
    // and 0 at the end; neither raises.
    EXPECT_EQ(file.read(buffer, 16), 6u);
    EXPECT_EQ(QByteArray(buffer, 6), QByteArray("456789"));
    EXPECT_EQ(file.read(buffer, 16), 0u);
    EXPECT_EQ(file.read(buffer, 0), 0u);
    EXPECT_TRUE(file.setLength(3));
    EXPECT_EQ(file.length(), 3u);
    EXPECT_EQ(file.seekToEnd(), 3u);
    EXPECT_EQ(file.close(), 0);
    EXPECT_TRUE(file.filePath().isEmpty());

    // Without the no-truncate flag, opening for writing empties the file.
    ASSERT_TRUE(file.open(path, CZipFile::ModeRead, CZipAbstractFile::ErrorMode::Raise));
    EXPECT_EQ(file.length(), 3u);
    // The file is still open from the line before: open is called again without a close, and the
    // object goes over to the new mode.
    ASSERT_TRUE(
        file.open(path, CZipFile::ModeWrite | CZipFile::ModeNoTruncate, CZipAbstractFile::ErrorMode::Raise));
    EXPECT_EQ(file.length(), 3u);
    ASSERT_TRUE(file.open(path, CZipFile::ModeWrite, CZipAbstractFile::ErrorMode::Raise));
    EXPECT_EQ(file.length(), 0u);
}

// The numbers are the system's: 2 for a missing file, 9 for a bad descriptor, 21 for a folder, 22
// for an invalid argument.
TEST(ZipFile, FailuresRaiseTheErrorNumberWithThePath)
{
    test_support::TemporaryFolder folder;
    const QString missing = folder.filePath(QStringLiteral("missing.zip"));
    CZipFile file;
    try {
        file.open(missing, CZipFile::ModeRead, CZipAbstractFile::ErrorMode::Raise);
        FAIL() << "no exception";
    } catch (const CZipException &exception) {
        EXPECT_EQ(exception.m_cause, 2);
        EXPECT_EQ(exception.m_fileName, missing);
        EXPECT_EQ(exception.describe(), QStringLiteral("No such file or directory."));
    }
    // The same failure in the other error mode comes back as false, and the object stays closed
    // and usable.
    EXPECT_FALSE(file.open(missing, CZipFile::ModeRead, CZipAbstractFile::ErrorMode::ReturnFalse));
    EXPECT_TRUE(file.isClosed());
    try {
        // POSIX lets a folder be opened for reading, so this refusal does not follow from the open
        // call alone.
        file.open(folder.path(), CZipFile::ModeRead, CZipAbstractFile::ErrorMode::Raise);
        FAIL() << "a folder opened";
    } catch (const CZipException &exception) {
        EXPECT_EQ(exception.m_cause, 21);
    }
    try {
        file.position();
        FAIL() << "a closed file has a position";
    } catch (const CZipException &exception) {
        EXPECT_EQ(exception.m_cause, 9);
    }
    const QString readable = folder.writeFile(QStringLiteral("r.bin"), "abc");
    ASSERT_TRUE(file.open(readable, CZipFile::ModeRead, CZipAbstractFile::ErrorMode::Raise));
    try {
        file.write("x", 1);
        FAIL() << "a read-only file was written";
    } catch (const CZipException &exception) {
        EXPECT_EQ(exception.m_cause, 9);
        EXPECT_EQ(exception.m_fileName, readable);
    }
    try {
        // The file is still open for reading here, so the refusal comes from the offset and not
        // from a closed file.
        file.seek(-1, CZipAbstractFile::Begin);
        FAIL() << "sought before the beginning";
    } catch (const CZipException &exception) {
        EXPECT_EQ(exception.m_cause, 22);
    }
}
