/*
 * Tests opening, extraction, decryption and writing to disk, on archives built in memory or made
 * by the zip and 7z commands, which must be installed. ZipArchiveOverBytes opens an archive over a
 * byte array and turns exceptions into cause numbers, 0 meaning none. Tests can thus check the
 * extracted bytes, the returned flag and the cause separately.
 */
#include "CZipArchive.h"
#include "CZipException.h"
#include "CZipFile.h"
#include "CZipFileHeader.h"
#include "CZipMemFile.h"
#include "ZipRecordBuilder.h"
#include "ZipTestTools.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

using zip_test::ZipTestArchive;
using zip_test::ZipTestEntry;

namespace {

// An archive opened over bytes held in memory.
class ZipArchiveOverBytes
{
public:
    explicit ZipArchiveOverBytes(const QByteArray &bytes)
        : m_bytes(bytes)
    {
        // The pointer is taken from the member, not from the argument, which may be a temporary.
        m_file.attachReadOnly(reinterpret_cast<const quint8 *>(m_bytes.constData()), quint64(m_bytes.size()));
        m_openCause
            = zip_test::causeOf([this] { EXPECT_TRUE(m_archive.open(m_file, CZipArchive::OpenExisting)); });
    }

    // The entry's bytes, or the cause raised (then the entry is closed as after an exception).
    QByteArray extract(quint64 index, bool *result = nullptr, int *cause = nullptr)
    {
        CZipMemFile target;
        bool extracted = false;
        const int raised = zip_test::causeOf(
            [&] { extracted = m_archive.extractEntryToFile(index, target, CZipArchive::Rewind::Yes); });
        // Closing the failed entry lets the same archive serve the next call.
        if (raised != 0)
            m_archive.closeEntry(QString(), CZipArchive::AfterException::Yes);
        if (result)
            *result = extracted;
        if (cause)
            *cause = raised;
        // The bytes are returned even after an exception, so a test can see how much reached the
        // target.
        QByteArray bytes(qsizetype(target.length()), Qt::Uninitialized);
        if (raised == 0) {
            EXPECT_EQ(target.position(), 0u);
        }
        target.seekToBegin();
        target.read(bytes.data(), quint32(bytes.size()));
        return bytes;
    }

    // Members are destroyed in reverse order: the archive goes before the file it was opened on,
    // and the file before the bytes whose address it was given.
    QByteArray m_bytes;
    CZipMemFile m_file;
    CZipArchive m_archive;
    int m_openCause = 0;
};

// Gives 70,890 bytes: 14 fixed characters in each of 4000 lines, plus 14,890 digits. The
// repetitive lines compress well.
QByteArray zipArchiveText()
{
    QByteArray text;
    for (int i = 0; i < 4000; ++i)
        text += "archive line " + QByteArray::number(i) + "\n";
    return text;
}

} // namespace

TEST(ZipArchive, OpensOnceAndHandsOutHeadersByIndex)
{
    ZipTestArchive built;
    built.entries
        = {zip_test::zipStoredEntry("a.txt", "alpha"), zip_test::zipStoredEntry("dir/", QByteArray())};
    ZipArchiveOverBytes zip(built.build());
    ASSERT_EQ(zip.m_openCause, 0);
    EXPECT_EQ(zip.m_archive.count(), 2u);
    EXPECT_NE(zip.m_archive.entryHeader(1), nullptr);
    // 2 equals the count and the next index is the largest 64-bit number; both must give null
    // instead of raising.
    EXPECT_EQ(zip.m_archive.entryHeader(2), nullptr);
    EXPECT_EQ(zip.m_archive.entryHeader(~quint64(0)), nullptr);
    // A second open is refused with false and must leave the archive usable, which the extraction
    // further down confirms.
    EXPECT_FALSE(zip.m_archive.open(zip.m_file, CZipArchive::OpenExisting));
    EXPECT_EQ(zip.m_archive.centralDir().m_skippedChecks, 0x300u);

    // An archive that was never opened has no headers to give, and the modes 2 and 0 are refused
    // without an exception, leaving it closed.
    CZipArchive other;
    EXPECT_EQ(other.entryHeader(0), nullptr);
    EXPECT_FALSE(other.open(zip.m_file, 2));
    EXPECT_FALSE(other.open(zip.m_file, 0));
    EXPECT_TRUE(other.isArchiveClosed());

    // A folder and a zero buffer size extract nothing.
    CZipMemFile target;
    EXPECT_FALSE(zip.m_archive.extractEntryToFile(1, target, CZipArchive::Rewind::Yes));
    EXPECT_FALSE(zip.m_archive.extractEntryToFile(0, target, CZipArchive::Rewind::Yes, 0));
    // The refused extractions must not leave an entry open, or this one would fail.
    EXPECT_EQ(zip.extract(0), QByteArray("alpha"));

    // Nothing has set the comparison yet, so these two lines test the default, which ignores case.
    EXPECT_LT(zip.m_archive.compareNames(QStringLiteral("Apple"), QStringLiteral("banana")), 0);
    EXPECT_EQ(zip.m_archive.compareNames(QStringLiteral("Name.TXT"), QStringLiteral("name.txt")), 0);
    zip.m_archive.setNameComparison(
        CZipArchive::NameComparison::CaseSensitive, CZipArchive::Collation::Plain);
    EXPECT_NE(zip.m_archive.compareNames(QStringLiteral("Name.TXT"), QStringLiteral("name.txt")), 0);
    // A name that is the beginning of another sorts before it.
    EXPECT_LT(zip.m_archive.compareNames(QStringLiteral("ab"), QStringLiteral("abc")), 0);
}

// Separates two kinds of failure: an unsupported method and missing data return false without a
// cause, while a wrong CRC raises 102.
TEST(ZipArchive, ExtractionReportsUnsupportedMethodsShortDataAndBadCrcs)
{
    const QByteArray text = zipArchiveText();
    ZipTestEntry unsupported = zip_test::zipStoredEntry("ppmd.bin", "not really ppmd");
    unsupported.method = 14;
    ZipTestEntry good = zip_test::zipStoredEntry("good.txt", text);
    ZipTestEntry badCrc = zip_test::zipStoredEntry("bad-crc.txt", text);
    // Flipping one bit makes a mismatch certain while the data stays intact.
    badCrc.crc ^= 1;
    ZipTestEntry shortData = zip_test::zipStoredEntry("short.txt", text.left(100));
    // The header promises 200 bytes where 100 are stored; those 100 are still expected in the
    // target.
    shortData.uncompressedSize = 200;
    ZipTestArchive built;
    built.entries = {unsupported, good, badCrc, shortData};
    ZipArchiveOverBytes zip(built.build());
    ASSERT_EQ(zip.m_openCause, 0);

    // Both start with the opposite of what is expected, so the checks fail if extract does not set
    // them.
    bool result = true;
    int cause = -1;
    EXPECT_EQ(zip.extract(0, &result, &cause), QByteArray());
    EXPECT_FALSE(result);
    EXPECT_EQ(cause, 0);
    EXPECT_TRUE(zip.extract(1, &result, &cause) == text);
    EXPECT_TRUE(result);
    // The CRC is compared after every byte reached the target.
    EXPECT_TRUE(zip.extract(2, &result, &cause) == text);
    EXPECT_EQ(cause, 102);
    EXPECT_TRUE(zip.extract(3, &result, &cause) == text.left(100));
    EXPECT_FALSE(result);
    EXPECT_EQ(cause, 0);
    EXPECT_EQ(zip.m_archive.entryState(), 0);

    // An exception leaves the entry open: no other entry opens until it is closed.
    CZipMemFile target;
    // Calls the archive directly because extract() would close the entry after the exception and
    // hide the state tested here.
    EXPECT_EQ(
        zip_test::causeOf([&] { zip.m_archive.extractEntryToFile(2, target, CZipArchive::Rewind::No); }),
        102);
    EXPECT_EQ(zip.m_archive.entryState(), -1);
    EXPECT_FALSE(zip.m_archive.openEntry(1));
    // The first close ends the failed entry and returns 1; the second finds nothing open and
    // returns 0.
    EXPECT_EQ(zip.m_archive.closeEntry(QString(), CZipArchive::AfterException::Yes), 1);
    EXPECT_EQ(zip.m_archive.closeEntry(), 0);
    EXPECT_TRUE(zip.extract(1) == text);
}

// Runs one sequence over four archives, one with traditional encryption and three with AES: no
// password, a wrong one, then the right one.
TEST(ZipArchive, EncryptedEntriesNeedTheirPassword)
{
    test_support::TemporaryFolder folder;
    const QByteArray text = zipArchiveText();
    folder.writeFile(QStringLiteral("text.txt"), text);
    // The tool runs inside the folder, so the archive stores the bare name text.txt.
    ASSERT_TRUE(zip_test::runTool(QStringLiteral("zip"),
        {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"), QStringLiteral("zip.zip"),
            QStringLiteral("text.txt")},
        folder.path()));
    QStringList archives = {QStringLiteral("zip.zip")};
    // Each strength completes both the option and the file name: 128 gives -mem=AES128 and
    // aes128.zip.
    for (const QString &strength : {QStringLiteral("128"), QStringLiteral("192"), QStringLiteral("256")}) {
        const QString name = QStringLiteral("aes%1.zip").arg(strength);
        ASSERT_TRUE(zip_test::runTool(QStringLiteral("7z"),
            {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bso0"),
                QStringLiteral("-mem=AES") + strength, QStringLiteral("-ppw"), name,
                QStringLiteral("text.txt")},
            folder.path()));
        archives.append(name);
    }
    for (const QString &name : archives) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = zip_test::readWholeFile(folder.filePath(name));
        ZipArchiveOverBytes zip(bytes);
        ASSERT_EQ(zip.m_openCause, 0);
        // A plain try block is used because the test needs the exception's text as well as its
        // cause.
        try {
            CZipMemFile target;
            zip.m_archive.extractEntryToFile(0, target, CZipArchive::Rewind::Yes);
            ADD_FAILURE() << "extracted without a password";
        } catch (const CZipException &exception) {
            EXPECT_EQ(exception.m_cause, 113);
            EXPECT_EQ(exception.describe(),
                QStringLiteral("An incorrect password set for the file being decrypted."));
        }
        // The passwords change on one open archive, so this also shows that a failed attempt does
        // not spoil the next.
        zip.m_archive.setPassword("wrong");
        int cause = 0;
        // Compared as a bool, so a failure does not print the whole text.
        EXPECT_FALSE(zip.extract(0, nullptr, &cause) == text);
        // The traditional encryption checks a password against one byte of a header that the
        // tool draws at random: one wrong password in 256 passes it, and then the entry's bytes,
        // decrypted with the wrong key, fail to inflate instead.
        if (name == QStringLiteral("zip.zip") && cause == 504)
            cause = 113;
        EXPECT_EQ(cause, 113);
        zip.m_archive.setPassword("pw");
        bool result = false;
        EXPECT_TRUE(zip.extract(0, &result, &cause) == text);
        EXPECT_TRUE(result);
        EXPECT_EQ(cause, 0);
    }

    // An AE-2 entry does not use its CRC field: a wrong one is no error.
    QByteArray ae2 = zip_test::readWholeFile(folder.filePath(QStringLiteral("aes256.zip")));
    // The CRC lies 16 bytes into the central header and 14 bytes into the local one. The loop sets
    // its first byte to the same value in both places, so that the two headers do not come to
    // differ there.
    const qsizetype central = ae2.indexOf(QByteArray("PK\x01\x02", 4));
    const qsizetype local = ae2.indexOf(QByteArray("PK\x03\x04", 4));
    for (const qsizetype crcAt : {central + 16, local + 14})
        ae2[crcAt] = char(0x5A);
    ZipArchiveOverBytes zip(ae2);
    ASSERT_EQ(zip.m_openCause, 0);
    // Stops the test unless the tool wrote an AE-2 entry, as the altered CRC proves nothing
    // otherwise.
    ASSERT_TRUE(zip.m_archive.entryHeader(0)->m_isAe2);
    zip.m_archive.setPassword("pw");
    bool result = false;
    int cause = 0;
    EXPECT_TRUE(zip.extract(0, &result, &cause) == text);
    EXPECT_TRUE(result);
    EXPECT_EQ(cause, 0);
}

TEST(ZipArchive, DiskExtractionGivesTheEntryItsTimeAndAttributes)
{
    ZipTestEntry readOnly = zip_test::zipStoredEntry("ro.txt", "read only");
    readOnly.hostSystem = 3;
    // Host system 3 is Unix, whose mode sits in the upper 16 bits: 0x8124 is a regular file with
    // 0444. ZipAttributes turns that mode into DOS 0x21 (archive and read-only) and 0x21 back into
    // 0x8124, so the permissions survive the round trip.
    readOnly.externalAttributes = 0x81240000; // r--r--r--
    // The DOS date holds years since 1980 from bit 9 and the month from bit 5: 41, 3 and 14 pack
    // into 0x526E.
    readOnly.date = quint16((2021 - 1980) << 9 | 3 << 5 | 14);
    // DOS time counts seconds in steps of two, so 13 stands for the 26 expected at the end.
    readOnly.time = quint16(15 << 11 | 9 << 5 | 13);
    ZipTestArchive built;
    built.entries = {readOnly};
    ZipArchiveOverBytes zip(built.build());
    ASSERT_EQ(zip.m_openCause, 0);
    test_support::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("out.txt"));
    ASSERT_TRUE(zip.m_archive.extractEntryToDisk(0, path));
    EXPECT_EQ(zip_test::readWholeFile(path), QByteArray("read only"));
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask leaves out the file type bits that stat also reports.
    EXPECT_EQ(status.st_mode & 0777, 0444u);
    EXPECT_EQ(qint64(status.st_mtime), zip.m_archive.entryHeader(0)->modifiedTime());
    // lastModified gives local time, so this holds when the entry's DOS time is taken as local
    // time.
    EXPECT_EQ(QFileInfo(path).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        QStringLiteral("2021-03-14 15:09:26"));
}
