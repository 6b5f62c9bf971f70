/*
 * Has Python's zipfile, zip and 7z write archives into a temporary folder and checks that the
 * directory reader lists them correctly, so these three programs must be installed. Most archives
 * are read back into memory and passed to expectZipListing(), which reads the directory and
 * compares it with a list of ZipListedEntry rows. The split archive is opened from disk through
 * CZipFile, CZipStorage and CZipCentralDir instead, since its volumes are separate files. File
 * permissions are set explicitly before the tools run, because the expected attributes are derived
 * from them.
 */
#include "CZipException.h"
#include "CZipFile.h"
#include "ZipDirectoryReader.h"
#include "ZipRecordBuilder.h"
#include "ZipTestTools.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using zip_test::ZipDirectoryReader;

namespace {

// What one entry must look like in the directory. Names use backslashes, and folders end in one.
// The method is 0 for stored, 8 for deflate and 12 for bzip2; the attributes are DOS bits.
struct ZipListedEntry
{
    QString name;
    QByteArray content; // for the CRC-32 and the size
    quint16 method;
    quint32 attributes;
};

// Lines repeat after every 37, so the text shrinks well and the tools have no reason to store it
// instead. Every call returns the same bytes, which lets it serve as both input and expectation.
QByteArray zipToolsTestText()
{
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + QByteArray::number(i % 37) + " of a compressible text\n";
    return text;
}

// Every entry is listed in position order with the expected fields, and its local header
// opens and closes.
void expectZipListing(ZipDirectoryReader &reader, const QList<ZipListedEntry> &expected)
{
    // The helper does the reading itself, so it needs a reader that has not been read yet. A
    // failed ASSERT leaves only this function; the caller goes on with its own checks.
    ASSERT_EQ(reader.read(), 0);
    ASSERT_EQ(reader.m_directory.count(), quint64(expected.size()));
    quint64 previousOffset = 0;
    for (quint64 i = 0; i < reader.m_directory.count(); ++i) {
        CZipFileHeader *header = reader.m_directory.header(i);
        const QString name = header->fileName(CZipFileHeader::RawName::Keep);
        SCOPED_TRACE(name.toStdString());
        // Rows are found by name and not by index, because the tools choose their own order of
        // entries. Together with the equal count above, this catches missing and unexpected names.
        const auto found = std::find_if(expected.begin(), expected.end(),
            [&](const ZipListedEntry &entry) { return entry.name == name; });
        ASSERT_NE(found, expected.end());
        EXPECT_EQ(header->m_uncompressedSize, quint64(found->content.size()));
        EXPECT_EQ(header->m_crc32, zip_test::zipCrc(found->content));
        EXPECT_EQ(header->m_method, found->method);
        EXPECT_EQ(header->hostAttributes(), found->attributes);
        // These entries are not encrypted, so stored data takes exactly its own size.
        if (found->method == 0) {
            EXPECT_EQ(header->m_compressedSize, header->m_uncompressedSize);
        }
        // Positions must rise strictly. The first entry is left out because it may start at 0,
        // which is not greater than the initial value.
        if (i > 0) {
            EXPECT_GT(header->m_localHeaderOffset, previousOffset);
        }
        previousOffset = header->m_localHeaderOffset;
        EXPECT_EQ(reader.openAndClose(i), 0);
    }
}

} // namespace

TEST(ZipCentralDirTools, ListsArchivesWrittenByPython)
{
    test_support::TemporaryFolder folder;
    const QByteArray noise = zip_test::noiseBytes(5000, 11);
    const QByteArray text = zipToolsTestText();
    folder.writeFile(QStringLiteral("stored.bin"), noise);
    folder.writeFile(QStringLiteral("text.txt"), text);
    // Python records the file mode in the archive. Read and write for the owner, without execute,
    // is what gives the 0x20 expected below, whatever the umask of the machine.
    QFile::setPermissions(
        folder.filePath(QStringLiteral("stored.bin")), QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(folder.filePath(QStringLiteral("text.txt")), QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(zip_test::runPython(QStringLiteral(R"(
with zipfile.ZipFile('methods.zip', 'w') as z:
    z.write('stored.bin', 'stored.bin', compress_type=zipfile.ZIP_STORED)
    z.write('text.txt', 'folder/deflated.txt', compress_type=zipfile.ZIP_DEFLATED)
    z.write('text.txt', 'folder/bzip2.txt', compress_type=zipfile.ZIP_BZIP2)
    z.writestr('na\u00efve/\u00fc\u20ac.txt', b'unicode')
    z.writestr('folder/', b'')
with zipfile.ZipFile('zip64.zip', 'w', compression=zipfile.ZIP_DEFLATED) as z:
    with z.open('big.txt', 'w', force_zip64=True) as f:
        f.write(open('text.txt', 'rb').read())
    z.writestr('small.txt', b'small')
with zipfile.ZipFile('comment.zip', 'w') as z:
    z.writestr('a.txt', b'a')
    z.comment = b'c' * 65535
)"),
        folder.path()));

    // Listed in the order in which the script writes them. Entries from writestr() are stored
    // because that archive names no compression.
    const QList<ZipListedEntry> methods = {
        {QStringLiteral("stored.bin"), noise, 0, 0x20},
        {QStringLiteral("folder\\deflated.txt"), text, 8, 0x20},
        {QStringLiteral("folder\\bzip2.txt"), text, 12, 0x20},
        {QString::fromUtf8("naïve\\ü€.txt"), "unicode", 0, 0x20},
        {QStringLiteral("folder\\"), QByteArray(), 0, 0x10},
    };
    const QByteArray methodsBytes = zip_test::readWholeFile(folder.filePath(QStringLiteral("methods.zip")));
    {
        ZipDirectoryReader reader(methodsBytes);
        expectZipListing(reader, methods);
        // Index 3 is the name with characters outside ASCII, for which Python sets the UTF-8 flag;
        // index 4 is the folder.
        EXPECT_TRUE(reader.m_directory.header(3)->isUtf8());
        EXPECT_TRUE(reader.m_directory.header(4)->isDirectory());
    }
    {
        // Behind a stub of other bytes, offsets still count from the archive's own start.
        ZipDirectoryReader reader(zip_test::noiseBytes(4321, 5) + methodsBytes);
        expectZipListing(reader, methods);
        EXPECT_EQ(reader.m_storage.bytesBeforeArchive(), 4321u);
    }
    {
        ZipDirectoryReader reader(zip_test::readWholeFile(folder.filePath(QStringLiteral("zip64.zip"))));
        expectZipListing(reader,
            {{QStringLiteral("big.txt"), text, 8, 0x20}, {QStringLiteral("small.txt"), "small", 8, 0x20}});
        // 30 bytes of fixed header, 7 for "big.txt" and 20 for the ZIP64 block (4 of id and
        // length, two sizes of 8) make 57. More is allowed, since a writer may add other fields.
        EXPECT_GE(reader.m_directory.header(0)->m_localHeaderSize, 30u + 7u + 20u);
    }
    {
        ZipDirectoryReader reader(zip_test::readWholeFile(folder.filePath(QStringLiteral("comment.zip"))));
        expectZipListing(reader, {{QStringLiteral("a.txt"), "a", 0, 0x20}});
        // 65535 is the longest comment the format allows, so the search for the end record has to
        // go back the full 65557 bytes.
        EXPECT_EQ(reader.m_directory.comment(), QByteArray(65535, 'c'));
    }
}

TEST(ZipCentralDirTools, ListsArchivesWrittenByZipAnd7z)
{
    test_support::TemporaryFolder folder;
    const QByteArray text = zipToolsTestText();
    // The folder "sub" stays empty, so it can appear only through a directory record of its own.
    QDir(folder.path()).mkpath(QStringLiteral("dir/sub"));
    folder.writeFile(QStringLiteral("dir/file.txt"), text);
    folder.writeFile(QStringLiteral("dir/exec.sh"), "#!/bin/sh\n");
    folder.writeFile(QStringLiteral("dir/ro.txt"), "read only");
    // The modes are 0644, 0700 and 0440. They lead to 0x20, 0x00 (executable by the owner) and
    // 0x21 (read-only) in the expected list.
    QFile::setPermissions(folder.filePath(QStringLiteral("dir/file.txt")),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::setPermissions(folder.filePath(QStringLiteral("dir/exec.sh")),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(folder.filePath(QStringLiteral("dir/ro.txt")), QFile::ReadOwner | QFile::ReadGroup);
    ASSERT_TRUE(zip_test::runTool(QStringLiteral("zip"),
        {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("tree.zip"), QStringLiteral("dir")},
        folder.path()));
    // -fz makes zip write ZIP64 records although the file is small.
    ASSERT_TRUE(zip_test::runTool(QStringLiteral("zip"),
        {QStringLiteral("-q"), QStringLiteral("-fz"), QStringLiteral("fz.zip"),
            QStringLiteral("dir/file.txt")},
        folder.path()));
    ASSERT_TRUE(zip_test::runTool(QStringLiteral("7z"),
        {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bso0"), QStringLiteral("seven.zip"),
            QStringLiteral("dir")},
        folder.path()));
    ASSERT_TRUE(zip_test::runTool(QStringLiteral("7z"),
        {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mm=BZip2"), QStringLiteral("-bso0"),
            QStringLiteral("sevenbz.zip"), QStringLiteral("dir/file.txt")},
        folder.path()));

    // One list serves both tools. The two short files are expected as stored, because deflate
    // cannot make 9 or 10 bytes smaller.
    const QList<ZipListedEntry> tree = {
        {QStringLiteral("dir\\"), QByteArray(), 0, 0x10},
        {QStringLiteral("dir\\sub\\"), QByteArray(), 0, 0x10},
        {QStringLiteral("dir\\file.txt"), text, 8, 0x20},
        {QStringLiteral("dir\\exec.sh"), "#!/bin/sh\n", 0, 0x00},
        {QStringLiteral("dir\\ro.txt"), "read only", 0, 0x21},
    };
    ZipDirectoryReader zipReader(zip_test::readWholeFile(folder.filePath(QStringLiteral("tree.zip"))));
    expectZipListing(zipReader, tree);
    // Host 3 is Unix, so the attributes just compared were derived from the file modes.
    EXPECT_EQ(zipReader.m_directory.header(0)->m_hostSystem, 3);

    ZipDirectoryReader zip64Reader(zip_test::readWholeFile(folder.filePath(QStringLiteral("fz.zip"))));
    expectZipListing(zip64Reader, {{QStringLiteral("dir\\file.txt"), text, 8, 0x20}});
    EXPECT_EQ(zip64Reader.m_directory.data()->m_zip64EndRecordVolume, 0);

    ZipDirectoryReader sevenReader(zip_test::readWholeFile(folder.filePath(QStringLiteral("seven.zip"))));
    expectZipListing(sevenReader, tree);
    ZipDirectoryReader bzip2Reader(zip_test::readWholeFile(folder.filePath(QStringLiteral("sevenbz.zip"))));
    expectZipListing(bzip2Reader, {{QStringLiteral("dir\\file.txt"), text, 12, 0x20}});
}

TEST(ZipCentralDirTools, ReadsArchivesThatZipWritesFromAPipe)
{
    // Reading from a pipe, zip cannot know the size in advance: it adds ZIP64 end records in
    // front of a classic end record whose fields are not saturated.
    test_support::TemporaryFolder folder;
    const QByteArray text = zipToolsTestText();
    const QByteArray noise = zip_test::noiseBytes(70000, 31);
    folder.writeFile(QStringLiteral("text.txt"), text);
    folder.writeFile(QStringLiteral("noise.bin"), noise);
    // A shell command that writes out.zip, and the content and method its single entry must have.
    struct Row
    {
        const char *command;
        QByteArray content;
        quint16 method;
    };
    const Row rows[] = {
        {"cat text.txt | zip -q out.zip -", text, 8},
        {"cat noise.bin | zip -q -0 out.zip -", noise, 0},
        {"cat text.txt | zip -q -fz out.zip -", text, 8},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.command);
        // zip updates an archive that already exists, so the one from the previous row has to go
        // first.
        QFile::remove(folder.filePath(QStringLiteral("out.zip")));
        ASSERT_TRUE(zip_test::runTool(
            QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromUtf8(row.command)}, folder.path()));
        const QByteArray archive = zip_test::readWholeFile(folder.filePath(QStringLiteral("out.zip")));
        ZipDirectoryReader reader(archive);
        ASSERT_EQ(reader.read(), 0);
        EXPECT_EQ(reader.m_directory.data()->m_zip64EndRecordVolume, 0);
        // The ZIP64 end record and its locator, 56 + 20 bytes, stand between the directory and the
        // classic end record. Counting back from the classic record alone would take these 76
        // bytes for a stub in front of the archive.
        EXPECT_EQ(reader.m_storage.bytesBeforeArchive(), 0u);
        // zip names an entry read from standard input "-".
        ASSERT_EQ(reader.names(), QStringList({QStringLiteral("-")}));
        const CZipFileHeader *header = reader.m_directory.header(0);
        EXPECT_EQ(header->m_method, row.method);
        EXPECT_EQ(header->m_uncompressedSize, quint64(row.content.size()));
        EXPECT_EQ(header->m_crc32, zip_test::zipCrc(row.content));
        EXPECT_EQ(reader.openAndClose(0), 0);
    }
}

TEST(ZipCentralDirTools, ReadsASplitArchiveFromDisk)
{
    test_support::TemporaryFolder folder;
    // Noise does not compress, so more than 160000 bytes have to be spread over volumes of 65536,
    // which takes at least three: z01, z02 and the final zip.
    const QByteArray first = zip_test::noiseBytes(90000, 21);
    const QByteArray second = zip_test::noiseBytes(70000, 22);
    const QByteArray text = zipToolsTestText();
    folder.writeFile(QStringLiteral("first.bin"), first);
    folder.writeFile(QStringLiteral("second.bin"), second);
    folder.writeFile(QStringLiteral("text.txt"), text);
    ASSERT_TRUE(zip_test::runTool(QStringLiteral("zip"),
        {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("64k"), QStringLiteral("split.zip"),
            QStringLiteral("first.bin"), QStringLiteral("text.txt"), QStringLiteral("second.bin")},
        folder.path()));
    ASSERT_TRUE(QFile::exists(folder.filePath(QStringLiteral("split.z02"))));

    // The last volume is the one to open, since it holds the end record. The storage points to the
    // file and the directory to the storage; declared in this order, they are destroyed the other
    // way round.
    CZipFile file;
    ASSERT_TRUE(file.open(folder.filePath(QStringLiteral("split.zip")), CZipFile::ModeRead,
        CZipAbstractFile::ErrorMode::Raise));
    CZipStorage storage;
    storage.attachFile(&file, 1, false);
    CZipCentralDir directory;
    directory.attach(nullptr, &storage);
    directory.init();
    ASSERT_EQ(zip_test::causeOf([&] { directory.read(false); }), 0);
    EXPECT_TRUE(storage.isSplit());
    ASSERT_EQ(directory.count(), 3u);
    QStringList names;
    QList<quint32> volumes;
    for (quint64 i = 0; i < directory.count(); ++i) {
        names.append(directory.header(i)->fileName());
        volumes.append(directory.header(i)->m_diskStart);
        // The entries begin on different volumes, so opening them in turn makes the storage change
        // files.
        EXPECT_EQ(zip_test::causeOf([&] {
            directory.openEntry(i);
            directory.closeEntry(false);
        }),
            0);
    }
    EXPECT_EQ(names,
        QStringList({QStringLiteral("first.bin"), QStringLiteral("text.txt"), QStringLiteral("second.bin")}));
    // Volumes count from 0. The 90000 bytes of first.bin alone overflow the first one, so
    // second.bin must start on a later volume.
    EXPECT_EQ(volumes.first(), 0u);
    EXPECT_GT(volumes.last(), 0u);

    // The same archive in memory cannot reach its other volumes.
    ZipDirectoryReader inMemory(zip_test::readWholeFile(folder.filePath(QStringLiteral("split.zip"))));
    // Two outcomes are accepted: the directory cannot be read, or it can but the first entry,
    // which lies on volume 0, cannot be opened. Both must give 101.
    const int cause = inMemory.read();
    if (cause == 0) {
        EXPECT_EQ(inMemory.openAndClose(0), 101);
    } else {
        EXPECT_EQ(cause, 101);
    }
}
