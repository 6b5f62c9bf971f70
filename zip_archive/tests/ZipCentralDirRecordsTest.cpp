/*
 * Describes small ZIP archives field by field, builds them in memory and checks how the directory
 * reader takes them, from name decoding to broken end records. A ZipTestArchive becomes bytes in
 * build(), and a ZipDirectoryReader works on those bytes. Its read() gives 0 or the cause number
 * of the exception, and headers and names are looked at only after a successful read. Faults in
 * the central directory show up in read(), while disagreements with a local header show up when
 * the entry is opened. Indexes follow the position of the entries, so they match the order in
 * which a test lists them.
 */
#include "CZipException.h"
#include "ZipDirectoryReader.h"
#include "ZipRecordBuilder.h"
#include "ZipTestTools.h"
#include "impl/ZipAttributes.h"
#include "test_support/QtPrinters.h"


#include <gtest/gtest.h>

using zip_test::ZipDirectoryReader;
using zip_test::ZipTestArchive;
using zip_test::ZipTestEntry;

namespace {

// The other archive fields keep their defaults, so a test can still override counts, offsets or
// sizes on the result before it calls build().
ZipTestArchive zipRecordsArchiveOf(const QList<ZipTestEntry> &entries)
{
    ZipTestArchive archive;
    archive.entries = entries;
    return archive;
}

} // namespace

TEST(ZipCentralDirRecords, DecodesNamesByHostSystemFlagAndUnicodeFields)
{
    // A hex escape in C++ takes in every hex digit that follows it. These end where they should
    // only because '/' and 'v' are not hex digits.
    const QByteArray oemBytes("caf\x82/na\x8Bve.txt"); // "café/naïve.txt" in the DOS page
    ZipTestEntry dos = zip_test::zipStoredEntry(oemBytes, "1");
    ZipTestEntry unix = zip_test::zipStoredEntry(QByteArray("unix/caf\xC3\xA9"), "2");
    unix.hostSystem = 3;
    // The host system stays at its default here, so bit 11 (0x0800) alone must switch the name to
    // UTF-8.
    ZipTestEntry flagged = zip_test::zipStoredEntry(QByteArray("flag/\xE2\x82\xAC"), "3");
    flagged.flags = 0x0800;
    ZipTestEntry windows = zip_test::zipStoredEntry(QByteArray("ansi\x80"), "4");
    windows.hostSystem = 5; // another system: the ANSI page
    // A matching UTF-8 path field wins without bit 11; one over other bytes is ignored.
    ZipTestEntry unicode = zip_test::zipStoredEntry("plain-a", "5");
    unicode.centralExtra = zip_test::zipUnicodeBlock(0x7075, "plain-a", QByteArray("\xC3\xBC/b.txt"));
    ZipTestEntry stale = zip_test::zipStoredEntry("plain-b", "6");
    // The CRC in this field was taken over "other" while the header says "plain-b", so the field
    // counts as out of date and the header name stays.
    stale.centralExtra = zip_test::zipUnicodeBlock(0x7075, "other", QByteArray("\xC3\xBC"));
    // The comment field's CRC covers the comment, not the name.
    ZipTestEntry commented = zip_test::zipStoredEntry("commented", "7");
    commented.comment = "note";
    commented.centralExtra = zip_test::zipUnicodeBlock(0x6375, "note", QByteArray("n\xC3\xB6te"));
    // The opposite case: the CRC matches the entry name but not the comment "x", so the text
    // "wrong" must not be used.
    ZipTestEntry commentByName = zip_test::zipStoredEntry("named", "8");
    commentByName.comment = "x";
    commentByName.centralExtra = zip_test::zipUnicodeBlock(0x6375, "named", QByteArray("wrong"));

    ZipDirectoryReader reader(
        zipRecordsArchiveOf({dos, unix, flagged, windows, unicode, stale, commented, commentByName}).build());
    ASSERT_EQ(reader.read(), 0);
    // Slashes come out as backslashes, whichever way the name was decoded.
    EXPECT_EQ(reader.names(),
        QStringList({QString::fromUtf8("café\\naïve.txt"), QString::fromUtf8("unix\\café"),
            QString::fromUtf8("flag\\€"), QString::fromUtf8("ansi€"), QString::fromUtf8("ü\\b.txt"),
            QStringLiteral("plain-b"), QStringLiteral("commented"), QStringLiteral("named")}));
    // Indexes 6 and 7 are the last two entries of the list above: the comment replaced by its
    // field, and the one that keeps its own.
    EXPECT_EQ(reader.m_directory.header(6)->comment(), QString::fromUtf8("nöte"));
    EXPECT_EQ(reader.m_directory.header(7)->comment(), QStringLiteral("x"));
    // Interpreted blocks are gone from the central extra list.
    EXPECT_EQ(reader.m_directory.header(4)->m_centralExtra.count(), 0);
    // Opening compares the local header with the central one, which must still work after the name
    // was replaced or converted.
    for (quint64 i = 0; i < reader.m_directory.count(); ++i)
        EXPECT_EQ(reader.openAndClose(i), 0) << i;
}

TEST(ZipCentralDirRecords, ConvertsAttributesOfEveryHostSystem)
{
    // One central record and the DOS attribute bits expected from it. For host 3 the Unix mode
    // sits in the upper 16 bits of the external field; the bits in the last column are 0x01
    // read-only, 0x02 hidden, 0x10 directory and 0x20 archive.
    struct Row
    {
        quint8 host;
        quint32 external;
        QByteArray name;
        quint32 attributes;
    };
    // For Unix the mode decides: 0x81A4 is a regular file with 0644 and gives 0x20, 0755 loses the
    // archive bit because the owner may execute it, 0444 adds read-only, and 0200 adds hidden
    // because the owner cannot read it. With mode 0 the trailing slash makes the folder. Host 7
    // keeps only 0x11 of 0xFF, and for host 5 the value 0x1234 is ignored and the name alone
    // decides.
    const Row rows[] = {
        {3, 0x41ED0000, "folder", 0x10},
        {3, 0x81A40000, "file", 0x20},
        {3, 0x81ED0000, "script", 0x00},
        {3, 0x81240000, "read-only", 0x21},
        {3, 0x80800000, "unreadable", 0x22},
        {3, 0x00000000, "no-mode/", 0x10},
        {0, 0, "dos-folder/", 0x10},
        {0, 0, "dos-file", 0x00},
        {0, 0x21, "kept", 0x21},
        {11, 0x10, "ntfs", 0x10},
        {7, 0xFF, "mac", 0x11},
        {5, 0x1234, "other/", 0x10},
        {5, 0x1234, "other", 0x20},
    };
    ZipTestArchive archive;
    // Entries are added in row order and laid out that way, so header i below belongs to rows[i].
    for (const Row &row : rows) {
        ZipTestEntry entry = zip_test::zipStoredEntry(row.name, QByteArray());
        entry.hostSystem = row.host;
        entry.externalAttributes = row.external;
        archive.entries.append(entry);
    }
    ZipDirectoryReader reader(archive.build());
    ASSERT_EQ(reader.read(), 0);
    for (quint64 i = 0; i < reader.m_directory.count(); ++i) {
        SCOPED_TRACE(rows[i].name.toStdString());
        CZipFileHeader *header = reader.m_directory.header(i);
        EXPECT_EQ(header->hostAttributes(), rows[i].attributes);
        EXPECT_EQ(header->isDirectory(), (rows[i].attributes & 0x10) != 0);
    }

    using zip_archive_impl::ZipAttributes;
    // The arguments are the value, the system it comes from and the system it goes to. A Unix mode
    // is passed and returned unshifted here, unlike in the external field: 0x10 becomes 0x41FD, a
    // directory with 0775, and hidden 0x02 becomes 0x8090, a file with 0220 that nobody may read.
    EXPECT_EQ(ZipAttributes::convert(0x10, 0, 3), 0x41FDu);
    EXPECT_EQ(ZipAttributes::convert(0x20, 0, 3), 0x81B4u);
    EXPECT_EQ(ZipAttributes::convert(0x21, 0, 3), 0x8124u);
    EXPECT_EQ(ZipAttributes::convert(0x02, 6, 3), 0x8090u);
    EXPECT_EQ(ZipAttributes::convert(0x81A4, 3, 7), 0x00u);
    // These systems are refused with 119 both as source and as target. A header from host 5 still
    // gets attributes in the rows above, so the header must not let this exception through.
    for (const int system : {1, 2, 4, 5, 8, 9, 10}) {
        EXPECT_EQ(zip_test::causeOf([&] { ZipAttributes::convert(0x20, system, 0); }), 119) << system;
        EXPECT_EQ(zip_test::causeOf([&] { ZipAttributes::convert(0x20, 0, system); }), 119) << system;
    }
}

TEST(ZipCentralDirRecords, ReadsZip64FieldsAndRejectsBadExtraFields)
{
    ZipTestEntry wide = zip_test::zipStoredEntry("wide.bin", "0123456789");
    wide.zip64 = true;
    ZipDirectoryReader reader(zipRecordsArchiveOf({wide}).build());
    ASSERT_EQ(reader.read(), 0);
    // The sizes and the offset must come out as plain numbers, whichever field of the record held
    // them. The local size is checked only after openAndClose(), because opening the entry is what
    // reads the local header.
    CZipFileHeader *header = reader.m_directory.header(0);
    EXPECT_EQ(header->m_compressedSize, 10u);
    EXPECT_EQ(header->m_uncompressedSize, 10u);
    EXPECT_EQ(header->m_localHeaderOffset, 0u);
    EXPECT_EQ(reader.openAndClose(0), 0);
    EXPECT_EQ(header->m_localCompressedSize, 10u);

    // Central sizes saturated, but the ZIP64 block holds only one of the two values.
    ZipTestEntry saturated = zip_test::zipStoredEntry("short", "abc");
    // Two saturated sizes need 16 bytes from the ZIP64 block, but it holds 8. The local sizes are
    // set to the true 3, so only the central record is at fault and read() itself must fail.
    QByteArray eight;
    zip_test::appendLe64(eight, 3);
    saturated.centralExtra = zip_test::zipExtraBlock(0x0001, eight);
    saturated.compressedSize = 0xFFFFFFFF;
    saturated.uncompressedSize = 0xFFFFFFFF;
    saturated.localCompressedSize = 3;
    saturated.localUncompressedSize = 3;
    EXPECT_EQ(ZipDirectoryReader(zipRecordsArchiveOf({saturated}).build()).read(), 101);

    // After a whole block of 6 bytes, 3 bytes are left over, too few for the 4 bytes of id and
    // length that start a block.
    ZipTestEntry stray = zip_test::zipStoredEntry("stray", "abc");
    stray.centralExtra = zip_test::zipExtraBlock(0xCAFE, "xy") + QByteArray("\x01\x02\x03", 3);
    EXPECT_EQ(ZipDirectoryReader(zipRecordsArchiveOf({stray}).build()).read(), 101);
    ZipTestEntry overrun = zip_test::zipStoredEntry("overrun", "abc");
    // The block is cut to 5 bytes and the low byte of its length is set to 40, so it claims 40
    // bytes of data where 1 is left.
    overrun.centralExtra = zip_test::zipExtraBlock(0xCAFE, "xy").left(5);
    overrun.centralExtra[2] = char(40);
    EXPECT_EQ(ZipDirectoryReader(zipRecordsArchiveOf({overrun}).build()).read(), 101);
    // Unknown blocks stay in the list.
    ZipTestEntry unknown = zip_test::zipStoredEntry("unknown", "abc");
    unknown.centralExtra = zip_test::zipExtraBlock(0xCAFE, "xy") + zip_test::zipExtraBlock(0x5A4C, "z");
    ZipDirectoryReader kept(zipRecordsArchiveOf({unknown}).build());
    ASSERT_EQ(kept.read(), 0);
    // Two blocks go in and one is left: 0x5A4C is taken out of the list, while 0xCAFE stays.
    ASSERT_EQ(kept.m_directory.header(0)->m_centralExtra.count(), 1);
    EXPECT_EQ(kept.m_directory.header(0)->m_centralExtra.at(0).headerId(), 0xCAFE);
}

TEST(ZipCentralDirRecords, ChecksLocalHeadersAgainstTheCentralRecords)
{
    // A change made to a fresh, correct entry and the cause that openAndClose() must then give;
    // read() has to succeed for every row.
    struct Row
    {
        const char *what;
        std::function<void(ZipTestEntry &)> change;
        int cause;
    };
    // Flags are compared in the low byte only: 0x02 is refused, 0x0800 is not. An uncompressed
    // size of 4 instead of 3 is refused, but a local compressed size of 0 is accepted.
    const Row rows[] = {
        {"agrees", [](ZipTestEntry &) {}, 0},
        {"other CRC", [](ZipTestEntry &e) { e.localCrc = 1; }, 101},
        {"other CRC, data descriptor",
            [](ZipTestEntry &e) {
                // With bit 3 set the true CRC follows the data, so a local CRC of 0 is no
                // contradiction.
                e.flags = 0x08;
                e.localCrc = 0;
            },
            0},
        {"other method", [](ZipTestEntry &e) { e.localMethod = 8; }, 101},
        {"other flags", [](ZipTestEntry &e) { e.localFlags = 0x02; }, 101},
        {"high flags may differ", [](ZipTestEntry &e) { e.localFlags = 0x0800; }, 0},
        {"other size", [](ZipTestEntry &e) { e.localUncompressedSize = 4; }, 101},
        {"compressed size 0", [](ZipTestEntry &e) { e.localCompressedSize = 0; }, 0},
        {"short ZIP64 block",
            [](ZipTestEntry &e) {
                // A local ZIP64 block carries both sizes, 16 bytes; this one has 8.
                QByteArray eight;
                zip_test::appendLe64(eight, 3);
                e.localExtra = zip_test::zipExtraBlock(0x0001, eight);
            },
            101},
        {"offset past the end", [](ZipTestEntry &e) { e.offset = 1000000; }, 101},
        {"offset past 2^63", [](ZipTestEntry &e) { e.offset = ~quint64(0) - 3; }, 101},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ZipTestEntry entry = zip_test::zipStoredEntry("entry.txt", "abc");
        row.change(entry);
        // An offset above 32 bits fits only in a ZIP64 field. This concerns the last row, 2^64 -
        // 4, where adding a header length would wrap round to a small, valid-looking position. The
        // offset 1000000 stays in the classic field.
        if (entry.offset && *entry.offset > 0xFFFFFFFF)
            entry.zip64 = true;
        ZipDirectoryReader reader(zipRecordsArchiveOf({entry}).build());
        ASSERT_EQ(reader.read(), 0);
        EXPECT_EQ(reader.openAndClose(0), row.cause);
    }

    // The data descriptor is checked only when its check is not skipped.
    ZipTestEntry described = zip_test::zipStoredEntry("described", "abc");
    // The trailer is a data descriptor of 16 bytes: signature, CRC and two sizes. Only the CRC is
    // wrong, by one.
    described.flags = 0x08;
    zip_test::appendLe32(described.trailer, 0x08074B50);
    zip_test::appendLe32(described.trailer, described.crc + 1);
    zip_test::appendLe32(described.trailer, 3);
    zip_test::appendLe32(described.trailer, 3);
    ZipDirectoryReader reader(zipRecordsArchiveOf({described}).build());
    ASSERT_EQ(reader.read(), 0);
    EXPECT_EQ(reader.openAndClose(0), 0);
    // By default the wrong CRC went unnoticed just above; with no check skipped the same entry
    // must be refused on closing.
    reader.m_directory.m_skippedChecks = 0;
    reader.m_directory.openEntry(0);
    // Closing reads the descriptor from the current position, so the storage is first moved behind
    // the 3 data bytes. The entry starts at offset 0, which is why the header size alone is enough
    // as a base.
    reader.m_storage.seekTo(
        reader.m_directory.header(0)->m_localHeaderSize + 3, CZipStorage::SeekFromBeginning);
    EXPECT_EQ(zip_test::causeOf([&] { reader.m_directory.closeEntry(false); }), 101);
    // After the refused close, closing with true must not raise and must leave no entry open.
    reader.m_directory.closeEntry(true);
    EXPECT_EQ(reader.m_directory.openedEntry(), nullptr);
}

TEST(ZipCentralDirRecords, RefusesDirectoriesThatDoNotAddUp)
{
    // An archive without entries is just the 22 bytes of the end record. It counts as read, with
    // zero entries, and is not an error.
    ZipTestArchive empty;
    const QByteArray emptyBytes = empty.build();
    ASSERT_EQ(emptyBytes.size(), 22);
    ZipDirectoryReader emptyReader(emptyBytes);
    EXPECT_EQ(emptyReader.read(), 0);
    EXPECT_EQ(emptyReader.m_directory.data()->m_read, 1);
    EXPECT_EQ(emptyReader.m_directory.count(), 0u);

    // Count and size must be zero together: first a directory with bytes but no entries, then 3
    // entries in 0 bytes.
    ZipTestArchive sizeWithoutCount = zipRecordsArchiveOf({zip_test::zipStoredEntry("a", "1")});
    sizeWithoutCount.totalEntries = 0;
    EXPECT_EQ(ZipDirectoryReader(sizeWithoutCount.build()).read(), 101);
    ZipTestArchive countWithoutSize;
    countWithoutSize.totalEntries = 3;
    EXPECT_EQ(ZipDirectoryReader(countWithoutSize.build()).read(), 101);

    ZipTestEntry first = zip_test::zipStoredEntry("a", "1");
    ZipTestEntry second = zip_test::zipStoredEntry("b", "2");
    // Both central records now point at the same local header.
    second.offset = 0;
    EXPECT_EQ(ZipDirectoryReader(zipRecordsArchiveOf({first, second}).build()).read(), 101);

    // Offset and size must fit in front of the end record, without wrapping.
    ZipTestArchive beyond = zipRecordsArchiveOf({zip_test::zipStoredEntry("a", "1")});
    // A central record with a one-letter name takes at least 47 bytes, and 0xFFFFFFF0 + 47 is 0x1F
    // in 32 bits, which would look like a valid end.
    beyond.directoryOffset = 0xFFFFFFF0;
    EXPECT_EQ(ZipDirectoryReader(beyond.build()).read(), 101);
    ZipTestArchive tooLarge = zipRecordsArchiveOf({zip_test::zipStoredEntry("a", "1")});
    tooLarge.directorySize = 5000;
    EXPECT_EQ(ZipDirectoryReader(tooLarge.build()).read(), 101);
    // More entries claimed than the directory holds: the read runs into the end record.
    ZipTestArchive moreEntries = zipRecordsArchiveOf({zip_test::zipStoredEntry("a", "1")});
    moreEntries.totalEntries = 2;
    EXPECT_EQ(ZipDirectoryReader(moreEntries.build()).read(), 101);

    // The end record is 22 bytes and its comment at most 65535, so its signature can start at most
    // 65557 bytes before the end of the file. Here it starts at 65558, one byte too far, and must
    // not be found.
    ZipDirectoryReader noEnd(QByteArray(70000, 'x') + QByteArray("PK\x05\x06", 4) + QByteArray(65554, 'y'));
    try {
        // Called on the directory itself, because the text of the exception is checked as well as
        // its number.
        noEnd.m_directory.read(false);
        FAIL() << "an end record was found";
    } catch (const CZipException &exception) {
        EXPECT_EQ(exception.m_cause, 120);
        EXPECT_EQ(exception.describe(),
            QStringLiteral("The central directory was not found in the archive (or you were trying to open "
                           "not the last volume of a segmented archive)."));
    }
    // No signature at all gives 120; a signature whose record is cut off gives 101.
    EXPECT_EQ(ZipDirectoryReader(QByteArray()).read(), 120);
    EXPECT_EQ(ZipDirectoryReader(QByteArray("PK\x05\x06", 4)).read(), 101);
}

TEST(ZipCentralDirRecords, FollowsZip64EndRecords)
{
    ZipTestArchive zip64
        = zipRecordsArchiveOf({zip_test::zipStoredEntry("one", "1"), zip_test::zipStoredEntry("two", "22")});
    zip64.zip64EndRecords = true;
    const QByteArray bytes = zip64.build();
    ZipDirectoryReader reader(bytes);
    ASSERT_EQ(reader.read(), 0);
    EXPECT_EQ(reader.names(), QStringList({QStringLiteral("one"), QStringLiteral("two")}));
    // Volume 0 and the position of the ZIP64 signature show that the ZIP64 end record was used and
    // not the classic one behind it.
    EXPECT_EQ(reader.m_directory.data()->m_zip64EndRecordVolume, 0);
    EXPECT_EQ(
        reader.m_directory.data()->m_endRecordPosition, quint64(bytes.indexOf(QByteArray("PK\x06\x06", 4))));

    // The same archive with a wrong position for the ZIP64 record: first 0, where a local header
    // stands, then 2^40, far past the end.
    ZipTestArchive elsewhere = zip64;
    elsewhere.zip64RecordPosition = 0;
    EXPECT_EQ(ZipDirectoryReader(elsewhere.build()).read(), 121);
    elsewhere.zip64RecordPosition = quint64(1) << 40;
    EXPECT_EQ(ZipDirectoryReader(elsewhere.build()).read(), 121);

    // 2^40 entries claimed by 200 bytes: the read stops at the first record that is not one.
    ZipTestArchive claims = zipRecordsArchiveOf({zip_test::zipStoredEntry("only", "x")});
    claims.zip64EndRecords = true;
    claims.totalEntries = quint64(1) << 40;
    const QByteArray claimsBytes = claims.build();
    // A central record takes at least 46 bytes, so fewer than 250 bytes cannot hold more than
    // five.
    EXPECT_LT(claimsBytes.size(), 250);
    // (A read that walked the claimed count would not end.)
    EXPECT_EQ(ZipDirectoryReader(claimsBytes).read(), 101);

    // Saturated without a locator: the values are used as read.
    ZipTestArchive many;
    // 0xFFFF entries fill the 16-bit count to its saturated value, yet here it is the true count.
    // Each local entry is 31 bytes, 30 of header and one of name, with no data, so entry i starts
    // at i * 31.
    for (int i = 0; i < 0xFFFF; ++i) {
        ZipTestEntry entry;
        entry.name = "n";
        entry.offset = quint64(i) * 31;
        many.entries.append(entry);
    }
    ZipDirectoryReader manyReader(many.build());
    ASSERT_EQ(manyReader.read(), 0);
    EXPECT_EQ(manyReader.m_directory.count(), 0xFFFFu);
}

TEST(ZipCentralDirRecords, OrdersEntriesByPositionAndAppliesBytesBeforeTheArchive)
{
    ZipTestArchive archive = zipRecordsArchiveOf({zip_test::zipStoredEntry("first", "1"),
        zip_test::zipStoredEntry("second", "22"), zip_test::zipStoredEntry("third", "333")});
    // The central directory lists third, first, second; the names must still come out in the order
    // of their positions.
    archive.centralOrder = {2, 0, 1};
    archive.stub = QByteArray(777, 's');
    archive.comment = "archive comment";
    ZipDirectoryReader reader(archive.build());
    ASSERT_EQ(reader.read(), 0);
    EXPECT_EQ(reader.names(),
        QStringList({QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
    // The 777 stub bytes are recognised, and opening the entries below shows that they are added
    // to the offsets.
    EXPECT_EQ(reader.m_storage.bytesBeforeArchive(), 777u);
    EXPECT_EQ(reader.m_directory.comment(), QByteArray("archive comment"));
    for (quint64 i = 0; i < 3; ++i)
        EXPECT_EQ(reader.openAndClose(i), 0);

    reader.m_directory.buildNameIndex(false);
    // The three names sort alphabetically in the order of their positions, so slot 2 holds
    // position 2.
    ASSERT_EQ(reader.m_directory.nameIndex()->size(), 3u);
    EXPECT_EQ(reader.m_directory.nameIndex()->at(2).position, 2u);
    EXPECT_TRUE(reader.m_directory.hasIndex(2));
    EXPECT_FALSE(reader.m_directory.hasIndex(3));
    // The largest index must be refused too; a check that adds one to it would wrap to 0.
    EXPECT_FALSE(reader.m_directory.hasIndex(~quint64(0)));
}
