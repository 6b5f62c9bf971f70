/*
 * Checks ZipUtil::extractToMemory, which turns the bytes of a zip archive into a map from entry
 * name to content. Archives come either from real tools run on a temporary folder, with that
 * folder read back as the expected map, or from ZipTestEntry records whose fields are altered one
 * by one before build() lays out the bytes. The tests compare the returned flag, the map and, in
 * many cases, the number and text of Critical log lines. Memory use is measured through
 * process-wide counters, which need the AddressSanitizer build.
 */
#include "misc/ZipUtil.h"

#include "ZipRecordBuilder.h"
#include "ZipTestTools.h"
#include "test_support/AddressSanitizer.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <atomic>
#include <functional>

#include <gtest/gtest.h>

#ifdef SORBEL_TEST_ADDRESS_SANITIZER
// The sanitizer runtime's allocator interface (its header does not come with every compiler).
extern "C" {
// A result of 0 means the hooks were not installed; available() depends on this.
int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void *, size_t), void (*freeHook)(const volatile void *));
size_t __sanitizer_get_allocated_size(const volatile void *pointer);
}
#endif

using zip_test::ZipTestArchive;
using zip_test::ZipTestEntry;

namespace {

using ZipFileMap = QMap<QString, QByteArray>;

QByteArray zipUtilText(int lines, int seed = 0)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += "web client line " + QByteArray::number(i * 13 + seed) + "\n";
    return text;
}

// Counts Critical lines alone, so warnings or debug output in the capture do not disturb the
// expected 0 or 1.
int zipUtilCriticalLines(const test_support::LogCapture &log)
{
    int count = 0;
    for (const test_support::CapturedLogLine &line : log.lines())
        count += line.type == QtCriticalMsg ? 1 : 0;
    return count;
}

ZipTestArchive zipUtilArchiveOf(const QList<ZipTestEntry> &entries)
{
    ZipTestArchive archive;
    archive.entries = entries;
    return archive;
}

// Starts from the stored entry and replaces just the method, the data and the compressed size. The
// other fields stay as zipStoredEntry set them from the plain content, which is what an extractor
// must end up with after inflating.
ZipTestEntry zipUtilDeflated(const QByteArray &name, const QByteArray &content)
{
    ZipTestEntry entry = zip_test::zipStoredEntry(name, content);
    entry.method = 8;
    entry.data = zip_test::zipRawDeflate(content);
    entry.compressedSize = quint64(entry.data.size());
    return entry;
}

// Every file of the folder (recursively) with its bytes, keyed by its path inside.
ZipFileMap zipUtilFilesIn(const QString &root)
{
    ZipFileMap files;
    // The QDir::Files filter leaves folders out, so an empty folder leaves no trace here, just as
    // folder entries are expected to leave none in an extracted map.
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), zip_test::readWholeFile(path));
    }
    return files;
}

// The key lists are compared first because value() gives an empty array for a missing key, so a
// missing empty file would pass the loop unnoticed. Contents go through EXPECT_TRUE with ==, so a
// mismatch prints the entry's name and not its bytes.
void expectZipMapsEqual(const ZipFileMap &actual, const ZipFileMap &expected)
{
    EXPECT_EQ(actual.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_TRUE(actual.value(it.key()) == it.value()) << it.key().toStdString();
}

// The most heap bytes held at once beyond those held when counting started, counted through
// the sanitizer's allocation hooks while an instance lives. Blocks freed meanwhile that were
// allocated before only lower the count, so the figure never overstates the growth.
class ZipUtilHeapPeak
{
public:
    // The counters are static, since the hooks are plain functions without an object, so two
    // instances must not live at the same time. Both are cleared before counting is switched on;
    // in the other order an allocation in between would be lost.
    ZipUtilHeapPeak()
    {
        s_live = 0;
        s_peak = 0;
        s_counting = true;
    }
    ~ZipUtilHeapPeak() { s_counting = false; }
    ZipUtilHeapPeak(const ZipUtilHeapPeak &) = delete;
    ZipUtilHeapPeak &operator=(const ZipUtilHeapPeak &) = delete;

    // The first call installs the hooks and the local static keeps the outcome, so repeated calls
    // do not install them again. They stay installed for the rest of the process and do nothing
    // while s_counting is false. Call this before relying on peak(), which otherwise stays 0.
    static bool available()
    {
#ifdef SORBEL_TEST_ADDRESS_SANITIZER
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&allocated, &freed) != 0;
        return installed;
#else
        return false;
#endif
    }
    qint64 peak() const
    {
        return s_peak;
    }

private:
#ifdef SORBEL_TEST_ADDRESS_SANITIZER
    static void allocated(const volatile void *, size_t size)
    {
        if (!s_counting.load(std::memory_order_relaxed))
            return;
        // fetch_add returns the value before the addition, so the size is added again to get the
        // new total.
        const qint64 live = s_live.fetch_add(qint64(size)) + qint64(size);
        qint64 peak = s_peak.load();
        // A failed exchange reloads peak with the current maximum, so the loop ends once this
        // thread has stored its total or another thread has stored one at least as high. With live
        // at 500 and s_peak at 300 it stores 500; if another thread gets 600 in first, it stops
        // and leaves that.
        while (live > peak && !s_peak.compare_exchange_weak(peak, live)) { }
    }
    static void freed(const volatile void *pointer)
    {
        // The hook receives only the pointer, so the size must be asked of the sanitizer, which
        // still knows the block at this point.
        if (pointer && s_counting.load(std::memory_order_relaxed))
            s_live.fetch_sub(qint64(__sanitizer_get_allocated_size(pointer)));
    }
#endif

    static inline std::atomic<bool> s_counting {false};
    static inline std::atomic<qint64> s_live {0};
    static inline std::atomic<qint64> s_peak {0};
};

} // namespace

// Runs one small tree through several zip writers and expects the same map from each archive,
// whatever the compression method, the use of ZIP64 records or the presence of folder entries.
TEST(ZipUtil, ExtractsArchivesWrittenByTheTools)
{
    test_support::TemporaryFolder folder;
    QDir(folder.path()).mkpath(QStringLiteral("site/sorbel_web_client/js/lib"));
    QDir(folder.path()).mkpath(QStringLiteral("site/sorbel_web_client/empty"));
    folder.writeFile(QStringLiteral("site/sorbel_web_client/index.html"), zipUtilText(500));
    folder.writeFile(QStringLiteral("site/sorbel_web_client/js/app.js"), zipUtilText(3000, 1));
    folder.writeFile(
        QStringLiteral("site/sorbel_web_client/js/lib/noise.bin"), zip_test::noiseBytes(100000, 3));
    folder.writeFile(QStringLiteral("site/sorbel_web_client/zero.txt"), QByteArray());
    const QString site = folder.filePath(QStringLiteral("site"));
    const ZipFileMap expected = zipUtilFilesIn(site);
    // Four files were written; the folder named empty holds none and does not count. The check
    // guards the later comparisons against passing on an empty expected map.
    ASSERT_EQ(expected.size(), 4);

    const QStringList sources = {QStringLiteral("sorbel_web_client")};
    ASSERT_TRUE(zip_test::runTool(QStringLiteral("zip"),
        QStringList {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("../zip.zip")} + sources,
        site));
    // The -fz option makes zip write ZIP64 records even for small files, so that path is covered
    // without gigabytes of data.
    ASSERT_TRUE(zip_test::runTool(QStringLiteral("zip"),
        QStringList {
            QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-fz"), QStringLiteral("../zip64.zip")}
            + sources,
        site));
    ASSERT_TRUE(zip_test::runTool(QStringLiteral("7z"),
        QStringList {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bso0"),
            QStringLiteral("../7z.zip")}
            + sources,
        site));
    ASSERT_TRUE(zip_test::runTool(QStringLiteral("7z"),
        QStringList {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mm=BZip2"),
            QStringLiteral("-bso0"), QStringLiteral("../7zbzip2.zip")}
            + sources,
        site));
    // With four files, methods[n % 3] gives stored, deflated, BZip2 and stored again, so each
    // method occurs in both archives. In the first, folders get entries of their own and the file
    // with n equal to 1 is forced to ZIP64; the second holds files only.
    ASSERT_TRUE(zip_test::runPython(QStringLiteral(R"(
methods = (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2)
with zipfile.ZipFile('../python.zip', 'w') as z:
    n = 0
    for root, dirs, files in os.walk('sorbel_web_client'):
        z.write(root, root)
        for name in sorted(files):
            path = os.path.join(root, name)
            info = zipfile.ZipInfo.from_file(path, path)
            info.compress_type = methods[n % 3]
            with open(path, 'rb') as source, z.open(info, 'w', force_zip64=(n == 1)) as target:
                target.write(source.read())
            n += 1
with zipfile.ZipFile('../python-methods.zip', 'w') as z:
    n = 0
    for root, dirs, files in os.walk('sorbel_web_client'):
        for name in sorted(files):
            path = os.path.join(root, name)
            z.write(path, path, compress_type=methods[n % 3])
            n += 1
)"),
        site));

    for (const QString &name : {QStringLiteral("zip.zip"), QStringLiteral("zip64.zip"),
             QStringLiteral("7z.zip"), QStringLiteral("7zbzip2.zip"), QStringLiteral("python.zip"),
             QStringLiteral("python-methods.zip")}) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray archive = zip_test::readWholeFile(folder.filePath(name));
        test_support::LogCapture log;
        ZipFileMap files;
        ASSERT_TRUE(ZipUtil::extractToMemory(archive, &files));
        expectZipMapsEqual(files, expected);
        // Counted before the extraction behind a stub, so what that call logs does not enter the
        // figure.
        EXPECT_EQ(zipUtilCriticalLines(log), 0);

        // Behind a stub of other bytes. The offsets of ZIP64 end records are not corrected
        // for the bytes in front, so such an archive fails cleanly.
        ZipFileMap behindStub;
        const bool zip64 = name == QStringLiteral("zip64.zip");
        EXPECT_EQ(ZipUtil::extractToMemory(QByteArray(3000, '#') + archive, &behindStub), !zip64);
        if (!zip64) {
            expectZipMapsEqual(behindStub, expected);
        }
    }
}

// zip cannot know the length of piped input when it starts the entry, which makes it write the
// sizes differently from those of a file on disk.
TEST(ZipUtil, ExtractsArchivesThatZipWritesFromAPipe)
{
    test_support::TemporaryFolder folder;
    const QByteArray text = zipUtilText(3000);
    folder.writeFile(QStringLiteral("app.js"), text);
    for (const QString &options : {QString(), QStringLiteral("-fz")}) {
        SCOPED_TRACE(options.toStdString());
        // zip updates an archive that already exists, so without the removal the second round
        // would work on the first round's file.
        QFile::remove(folder.filePath(QStringLiteral("pipe.zip")));
        ASSERT_TRUE(zip_test::runTool(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("cat app.js | zip -q %1 pipe.zip -").arg(options)},
            folder.path()));
        test_support::LogCapture log;
        ZipFileMap files;
        ASSERT_TRUE(ZipUtil::extractToMemory(
            zip_test::readWholeFile(folder.filePath(QStringLiteral("pipe.zip"))), &files));
        // Input read from the pipe has no file name, and zip stores it under the name "-".
        expectZipMapsEqual(files, {{QStringLiteral("-"), text}});
        EXPECT_EQ(zipUtilCriticalLines(log), 0);
    }
}

TEST(ZipUtil, ExtractsATreeOf500Files)
{
    test_support::TemporaryFolder folder;
    // The index in the file name keeps all 500 paths distinct across the 70 folder pairs. Every
    // fortieth file has i % 40 equal to 0 and is therefore empty, so zero-length entries are mixed
    // in.
    for (int i = 0; i < 500; ++i)
        folder.writeFile(
            QStringLiteral("tree/d%1/e%2/f%3.txt").arg(i % 10).arg(i % 7).arg(i), zipUtilText(i % 40, i));
    const ZipFileMap expected = zipUtilFilesIn(folder.filePath(QStringLiteral("tree")));
    ASSERT_EQ(expected.size(), 500);
    ASSERT_TRUE(zip_test::runTool(QStringLiteral("zip"),
        {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("../tree.zip"), QStringLiteral(".")},
        folder.filePath(QStringLiteral("tree"))));
    ZipFileMap files;
    ASSERT_TRUE(ZipUtil::extractToMemory(
        zip_test::readWholeFile(folder.filePath(QStringLiteral("tree.zip"))), &files));
    expectZipMapsEqual(files, expected);
}

TEST(ZipUtil, EdgeCasesGiveTheirMapsAndLogLines)
{
    ZipTestEntry folderEntry = zip_test::zipStoredEntry("folder/", QByteArray());
    ZipTestEntry unixFolder = zip_test::zipStoredEntry("unix-folder", QByteArray());
    // This name has no trailing slash, so only the attributes tell that it is a folder: their
    // upper 16 bits carry the Unix mode, here a directory with permissions 755.
    unixFolder.hostSystem = 3;
    unixFolder.externalAttributes = 0x41ED0000;
    // Both spellings are expected to become the key web/app.js, so this pair also tests that a
    // collision arising from separator conversion is won by the later entry.
    ZipTestEntry backslash = zip_test::zipStoredEntry("web\\app.js", "backslash");
    ZipTestEntry slash = zip_test::zipStoredEntry("web/app.js", "slash");
    ZipTestEntry badCrc = zip_test::zipStoredEntry("bad.txt", "bytes");
    // Flipping one bit guarantees a mismatch whatever the correct checksum is.
    badCrc.crc ^= 0x10;
    ZipTestEntry encrypted = zip_test::zipStoredEntry("secret.txt", QByteArray(20, 'x'));
    // Bit 0 of the flags marks an entry as encrypted, and the extraction call passes no password.
    encrypted.flags = 0x01;
    encrypted.compressedSize = 20;

    struct Row
    {
        const char *what;
        QByteArray archive;
        bool result;
        ZipFileMap files;
        const char *critical; // fragment of the one Critical line, or null for none
    };
    const Row rows[] = {
        {"empty archive", ZipTestArchive().build(), true, {}, nullptr},
        {"folders only", zipUtilArchiveOf({folderEntry, unixFolder}).build(), true, {}, nullptr},
        {"duplicates: the later wins",
            zipUtilArchiveOf(
                {zip_test::zipStoredEntry("a.txt", "first"), zip_test::zipStoredEntry("a.txt", "second")})
                .build(),
            true, {{QStringLiteral("a.txt"), "second"}}, nullptr},
        {"backslash and slash separators", zipUtilArchiveOf({backslash, slash}).build(), true,
            {{QStringLiteral("web/app.js"), "slash"}}, nullptr},
        {"zero-length file",
            zipUtilArchiveOf({zip_test::zipStoredEntry("zero", QByteArray()), folderEntry}).build(), true,
            {{QStringLiteral("zero"), QByteArray()}}, nullptr},
        {"empty input", QByteArray(), false, {},
            "The central directory was not found in the archive (or you were trying to open not the last "
            "volume of a "
            "segmented archive)."},
        {"not an archive", zipUtilText(100), false, {},
            "The central directory was not found in the archive (or you were trying to open not the last "
            "volume of a "
            "segmented archive)."},
        {"CRC mismatch", zipUtilArchiveOf({badCrc}).build(), false, {}, "Crc is mismatched."},
        {"encrypted entry", zipUtilArchiveOf({encrypted}).build(), false, {},
            "An incorrect password set for the file being decrypted."},
    };
    // Preloading the output shows two rules at once: success replaces the map, so the key
    // "earlier" disappears, and failure leaves it exactly as it was.
    const ZipFileMap earlier = {{QStringLiteral("earlier"), "map"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        test_support::LogCapture log;
        ZipFileMap files = earlier;
        EXPECT_EQ(ZipUtil::extractToMemory(row.archive, &files), row.result);
        EXPECT_EQ(files, row.result ? row.files : earlier);
        if (row.critical) {
            EXPECT_EQ(zipUtilCriticalLines(log), 1);
            // The fragment is matched directly after the opening quote, so it has to be the start
            // of the quoted reason.
            EXPECT_TRUE(
                log.contains(QtCriticalMsg, QStringLiteral("Cannot open zip archive: \"") + row.critical));
        } else {
            EXPECT_EQ(zipUtilCriticalLines(log), 0);
        }
        // A second call gives the same map.
        ZipFileMap again = earlier;
        EXPECT_EQ(ZipUtil::extractToMemory(row.archive, &again), row.result);
        EXPECT_EQ(again, files);
    }
}

TEST(ZipUtil, BombsAndLiesFailPromptlyWithOneCriticalLine)
{
    const QByteArray text = zipUtilText(5000);
    ZipTestEntry smaller = zipUtilDeflated("smaller.txt", text);
    // The stream inflates to far more than 1000 bytes, so output must not be allowed to run past
    // the declared size.
    smaller.uncompressedSize = 1000;
    ZipTestEntry larger = zipUtilDeflated("larger.txt", text);
    larger.uncompressedSize = quint64(text.size()) * 3;
    ZipTestEntry storedMore = zip_test::zipStoredEntry("stored-more.txt", text.left(100));
    // A stored entry has as many bytes as its content; this one holds 100 and declares 5000.
    storedMore.uncompressedSize = 5000;
    ZipTestEntry unsupported = zip_test::zipStoredEntry("ppmd.bin", "data");
    // The row using this entry puts a readable one in front of it, to show that one failing entry
    // fails the whole call and that fine.txt does not reach the map.
    unsupported.method = 14;
    const QByteArray zeros(10 * 1000 * 1000, '\0');
    ZipTestEntry zeroBomb = zipUtilDeflated("zeros.bin", zeros);

    // Entries that share one compressed stream: each local header lies inside the data of
    // the entry before it.
    ZipTestArchive overlapping;
    {
        const QByteArray kernel = zip_test::zipRawDeflate(QByteArray(1000 * 1000, 'k'));
        constexpr int Entries = 20;
        QList<ZipTestEntry> entries;
        for (int i = 0; i < Entries; ++i) {
            ZipTestEntry entry
                = zip_test::zipStoredEntry("overlap" + QByteArray::number(i + 10), QByteArray());
            entry.method = 8;
            entries.append(entry);
        }
        // The local headers back to back, then the kernel; entry i claims everything after
        // its own header up to the kernel's end.
        const qsizetype headerSize = 30 + 9;
        for (int i = 0; i < Entries; ++i) {
            ZipTestEntry &entry = entries[i];
            entry.crc = zip_test::zipCrc(QByteArray(1000 * 1000, 'k'));
            entry.uncompressedSize = 1000 * 1000;
            // Entry 0 claims the 19 headers after its own, 19 * 39 = 741 bytes, plus the kernel;
            // entry 19 claims the kernel alone.
            entry.compressedSize = quint64((Entries - 1 - i) * headerSize + kernel.size());
            entry.localCompressedSize = 0;
            entry.localUncompressedSize = entry.uncompressedSize;
        }
        // Only the last entry carries data, so the earlier headers follow one another without
        // gaps.
        entries.last().data = kernel;
        overlapping.entries = entries;
    }

    // An entry whose local header is longer than the fixed part: the next entry lies inside
    // its data, so both read the same bytes.
    ZipTestEntry inner = zip_test::zipStoredEntry("inner", "shared bytes");
    ZipTestEntry outer = zip_test::zipStoredEntry(
        "outer", zipUtilArchiveOf({inner}).build().left(30 + inner.name.size() + inner.data.size()));
    // The extra block takes 4 bytes of id and length plus 64 of content, 68 in all. The outer data
    // therefore starts at 30 + 5 + 68 = 103, the offset named in the expected message. A check
    // that ignored the extra field would place that data at 35 to 82 and miss the overlap with
    // inner at 103.
    outer.localExtra = zip_test::zipExtraBlock(0xCAFE, QByteArray(64, '\0'));
    inner.offset = quint64(30 + outer.name.size() + outer.localExtra.size());
    // Two entries on the same local header, told apart only by a volume number that a
    // one-volume archive does not have.
    ZipTestEntry first = zip_test::zipStoredEntry("first", "the same bytes");
    ZipTestEntry second = first;
    second.name = "second";
    second.diskStart = 1;
    // Points back to the first entry's header at the start of the archive.
    second.offset = 0;
    // An entry whose data runs into the central directory.
    ZipTestEntry intoDirectory = zip_test::zipStoredEntry("into-directory", "abc");
    // Three bytes are stored but 40 are claimed. The data begins at 30 + 14 = 44, so the claim
    // reaches to 84, while the central directory follows the real data at 47.
    intoDirectory.compressedSize = 40;

    ZipTestArchive claims = zipUtilArchiveOf({zip_test::zipStoredEntry("only", "x")});
    // The classic end record has only 16 bits for the entry count, so a count of 2^40 needs the
    // ZIP64 records.
    claims.zip64EndRecords = true;
    claims.totalEntries = quint64(1) << 40;

    struct Row
    {
        const char *what;
        QByteArray archive;
        const char *critical;
        // Upper bound on the uncompressed bytes that the entries declare together. The row with
        // zeros sets 5000000 against 10000000 declared; the others use the default, so that
        // something else must refuse them.
        quint64 limit;
    };
    const Row rows[] = {
        {"declares fewer bytes", zipUtilArchiveOf({smaller}).build(),
            "Cannot open zip archive:", ZipUtil::DefaultMaxTotalUncompressedSize},
        {"declares more bytes", zipUtilArchiveOf({larger}).build(),
            "Cannot extract zip archive entry: \"larger.txt\"", ZipUtil::DefaultMaxTotalUncompressedSize},
        {"stored, declares more than it stores", zipUtilArchiveOf({storedMore}).build(),
            "Cannot extract zip archive entry: \"stored-more.txt\"",
            ZipUtil::DefaultMaxTotalUncompressedSize},
        {"10 MB of zeros over the limit", zipUtilArchiveOf({zeroBomb}).build(),
            "Cannot open zip archive: \"the entries declare more than 5000000 bytes\"", 5000000},
        {"overlapping entries", overlapping.build(), "Cannot open zip archive: \"entries overlap at offset",
            ZipUtil::DefaultMaxTotalUncompressedSize},
        {"an entry inside a long local header's data", zipUtilArchiveOf({outer, inner}).build(),
            "Cannot open zip archive: \"entries overlap at offset 103\"",
            ZipUtil::DefaultMaxTotalUncompressedSize},
        {"one local header on two volumes", zipUtilArchiveOf({first, second}).build(),
            "Cannot open zip archive: \"entries overlap at offset 0\"",
            ZipUtil::DefaultMaxTotalUncompressedSize},
        {"data in the central directory", zipUtilArchiveOf({intoDirectory}).build(),
            "Cannot open zip archive: \"entries overlap the central directory at offset",
            ZipUtil::DefaultMaxTotalUncompressedSize},
        {"2^40 entries in 200 bytes", claims.build(),
            "Cannot open zip archive: \"Damaged or not a zip file.\"",
            ZipUtil::DefaultMaxTotalUncompressedSize},
        {"method 14", zipUtilArchiveOf({zip_test::zipStoredEntry("fine.txt", "fine"), unsupported}).build(),
            "Cannot extract zip archive entry: \"ppmd.bin\"", ZipUtil::DefaultMaxTotalUncompressedSize},
    };
    const ZipFileMap earlier = {{QStringLiteral("earlier"), "map"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        test_support::LogCapture log;
        ZipFileMap files = earlier;
        // Refused from what the archive claims, before any walk of it (one over 2^40 entries
        // would not end).
        EXPECT_FALSE(ZipUtil::extractToMemory(row.archive, &files, row.limit));
        EXPECT_EQ(files, earlier);
        EXPECT_EQ(zipUtilCriticalLines(log), 1);
        EXPECT_TRUE(log.contains(QtCriticalMsg, QString::fromUtf8(row.critical)));
    }

    // Within the limit the same zeros extract.
    ZipFileMap files;
    // 10000000 declared bytes fit into a limit of 20000000, which shows that the limit, not the
    // high compression ratio, caused the refusal above.
    ASSERT_TRUE(ZipUtil::extractToMemory(zipUtilArchiveOf({zeroBomb}).build(), &files, 20000000));
    EXPECT_TRUE(files.value(QStringLiteral("zeros.bin")) == zeros);

    // An archive of 4 GiB or more is refused before any byte is read.
    const char few[4] = {'P', 'K', 5, 6};
    test_support::LogCapture log;
    // fromRawData wraps the pointer without copying, so the array claims 4 GiB while only four
    // bytes exist. The call must decide by the size alone, as a search for the end record would
    // read outside the buffer.
    EXPECT_FALSE(ZipUtil::extractToMemory(QByteArray::fromRawData(few, qsizetype(1) << 32), &files));
    EXPECT_EQ(zipUtilCriticalLines(log), 1);
}

TEST(ZipUtil, DeclaredSizesNeverDriveMemory)
{
    if (!ZipUtilHeapPeak::available())
        GTEST_SKIP() << "counting heap bytes needs the allocation hooks of the AddressSanitizer build";

    // A few hundred bytes that declare 1 GiB - 1 of data: room for what the compressed
    // bytes can give, not for what the entry says, and a clean refusal when the data ends.
    ZipTestEntry liar = zipUtilDeflated("liar.bin", QByteArray(1000, 'z'));
    // Just the declared size changes; the compressed stream still ends after 1000 bytes.
    liar.uncompressedSize = (quint64(1) << 30) - 1;
    const QByteArray small = zipUtilArchiveOf({liar}).build();
    ASSERT_LT(small.size(), 400);
    {
        test_support::LogCapture log;
        ZipFileMap files;
        // Created after the archive, the log capture and the map, so that building those is not
        // counted.
        ZipUtilHeapPeak heap;
        EXPECT_FALSE(ZipUtil::extractToMemory(small, &files));
        // Reserving the declared size up front would take about 1024 MiB and break this bound of
        // 16 MiB.
        EXPECT_LT(heap.peak(), 16 * 1024 * 1024);
        EXPECT_TRUE(
            log.contains(QtCriticalMsg, QStringLiteral("Cannot extract zip archive entry: \"liar.bin\"")));
    }

    // An entry's bytes are decompressed once, into the array that the map then holds.
    const QByteArray text = zipUtilText(200000);
    const QByteArray archive = zipUtilArchiveOf({zipUtilDeflated("big.txt", text)}).build();
    ZipFileMap files;
    {
        ZipUtilHeapPeak heap;
        ASSERT_TRUE(ZipUtil::extractToMemory(archive, &files));
        // The content itself needs one text.size(), and a quarter more is allowed for overhead. A
        // second full copy held at the same time would reach twice the size and fail.
        EXPECT_LT(heap.peak(), text.size() + text.size() / 4);
    }
    EXPECT_TRUE(files.value(QStringLiteral("big.txt")) == text);
}

TEST(ZipUtil, EntryNamesAreKeysOnlyAndNeverPaths)
{
    test_support::TemporaryFolder folder;
    QDir(folder.path()).mkpath(QStringLiteral("work/inner"));
    // Working two levels down keeps stray writes visible: ../evil.txt and a/../../b.txt would both
    // land in work, still inside the temporary folder that is searched at the end.
    const QString work = folder.filePath(QStringLiteral("work/inner"));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));
    ZipFileMap files;
    // The result is kept and asserted later, because a failing ASSERT returns at once and would
    // leave the process in the temporary folder for the tests that follow.
    const bool extracted
        = ZipUtil::extractToMemory(zipUtilArchiveOf({zip_test::zipStoredEntry("../evil.txt", "up"),
                                                        zip_test::zipStoredEntry("/abs.txt", "abs"),
                                                        zip_test::zipStoredEntry("C:\\drive.txt", "drive"),
                                                        zip_test::zipStoredEntry("a/../../b.txt", "deep")})
                                       .build(),
            &files);
    QDir::setCurrent(previous);
    ASSERT_TRUE(extracted);
    // QMap sorts its keys, hence this order. The names stay as written, with .. and the leading
    // slash kept, except that the backslash becomes a slash.
    EXPECT_EQ(files.keys(),
        QStringList({QStringLiteral("../evil.txt"), QStringLiteral("/abs.txt"),
            QStringLiteral("C:/drive.txt"), QStringLiteral("a/../../b.txt")}));
    EXPECT_TRUE(zipUtilFilesIn(folder.path()).isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/abs.txt")));
}
