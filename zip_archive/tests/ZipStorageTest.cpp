/*
 * Checks how CZipStorage reads, writes, seeks and searches over one file or a series of volumes,
 * and how the two name handlers number those volumes. Most cases run on memory files; the
 * recording file shows which volumes the storage opens and closes, and one test reads a split
 * archive made by the real zip tool. Expected failures go through a helper that turns a
 * CZipException into its cause, so they compare as plain numbers. In each test the file is
 * attached first, then segmentation is set up where it matters, and then data moves.
 */
#include "CZipBinSplitNamesHandler.h"
#include "CZipException.h"
#include "CZipFile.h"
#include "CZipMemFile.h"
#include "CZipRegularSplitNamesHandler.h"
#include "CZipStorage.h"
#include "ZipTestTools.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QDir>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// The bytes of 0x06054B50 in little-endian order. The array has no terminating zero, so a
// QByteArray made from it needs the length 4.
constexpr char ZipStorageTestEndSignature[4] = {'P', 'K', 5, 6};

// Gives 0 when nothing is thrown. An exception of another type passes through and fails the test
// by itself.
int zipStorageCauseOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const CZipException &exception) {
        return exception.m_cause;
    }
    return 0;
}

// A file that keeps its bytes in memory and records every path it is asked to open, with the
// open flags and the length the file had when it was left.
class ZipStorageRecordingFile : public CZipAbstractFile
{
public:
    struct Opening
    {
        QString path;
        quint32 flags = 0;
    };

    // Each opening starts with a fresh, empty buffer, so length() tells about the current volume
    // alone. The error mode is ignored because opening cannot fail here.
    bool open(const QString &path, quint32 openFlags, ErrorMode) override
    {
        m_openings.append({path, openFlags});
        m_path = path;
        m_bytes = std::make_unique<CZipMemFile>();
        return true;
    }
    // The buffer is kept after its length is noted, so calls on the file still work between
    // closing one volume and opening the next.
    qint32 close() override
    {
        m_closedLengths.append(m_bytes->length());
        return 0;
    }
    void flush() override { }
    quint64 position() const override { return m_bytes->position(); }
    quint64 seek(qint64 offset, int origin) override { return m_bytes->seek(offset, origin); }
    quint64 length() const override { return m_bytes->length(); }
    bool setLength(quint64 length) override { return m_bytes->setLength(length); }
    QString filePath() const override { return m_path; }
    quint32 read(void *buffer, quint32 count) override { return m_bytes->read(buffer, count); }
    void write(const void *buffer, quint32 count) override { m_bytes->write(buffer, count); }
    bool isClosed() const override { return false; }

    QList<Opening> m_openings;
    QList<quint64> m_closedLengths;

private:
    // Gives the file a path before the first opening, from which the storage can derive volume
    // names.
    QString m_path = QStringLiteral("/archives/out.zip");
    std::unique_ptr<CZipMemFile> m_bytes = std::make_unique<CZipMemFile>();
};

} // namespace

TEST(ZipStorage, StartsEachSplitVolumeForReadingAndWriting)
{
    ZipStorageRecordingFile file;
    CZipStorage storage;
    // The tests that write attach with 4 and those that read with 1. The argument of
    // setupSegmentation follows from this: the volume size here, the number of the last volume
    // when reading.
    storage.attachFile(&file, 4, false);
    // Written as a split archive of 100 bytes per volume.
    storage.setupSegmentation(100);
    ASSERT_TRUE(storage.isSplit());
    const QByteArray data = zip_test::noiseBytes(250, 9);
    storage.writeBytes(data.constData(), quint32(data.size()), CZipStorage::Span::AcrossVolumes);
    // Written bytes can wait in the storage's buffer, so the length of the last volume is settled
    // only after the flush.
    storage.flush();

    // The 250 bytes fill volumes of 100, 100 and 50. The first goes into the buffer the file
    // starts with, so two openings and two closings are expected for three volumes.
    ASSERT_EQ(file.m_openings.size(), 2);
    for (const ZipStorageRecordingFile::Opening &opening : file.m_openings) {
        SCOPED_TRACE(opening.path.toStdString());
        // The whole value is compared, so an added flag fails as well as a lost one.
        EXPECT_EQ(opening.flags, 0x1022u);
        EXPECT_NE(opening.path, QStringLiteral("/archives/out.zip"));
    }
    EXPECT_NE(file.m_openings[0].path, file.m_openings[1].path);
    EXPECT_EQ(file.m_closedLengths, QList<quint64>({100, 100}));
    EXPECT_EQ(file.length(), 50u);
}

TEST(ZipStorage, ASingleVolumeArchiveStaysOnItsFile)
{
    QByteArray bytes = zip_test::noiseBytes(100, 1);
    CZipMemFile file;
    file.attach(reinterpret_cast<quint8 *>(bytes.data()), quint64(bytes.size()), 0);
    CZipStorage storage;
    storage.attachFile(&file, 1, false);
    EXPECT_EQ(storage.flags(), quint32(CZipStorage::Opened | CZipStorage::ExistingArchive));
    storage.setupSegmentation(0);
    EXPECT_EQ(storage.flags(), 0x09u);
    EXPECT_EQ(storage.currentVolume(), 0u);
    storage.switchVolume(3); // not segmented: nothing happens
    EXPECT_EQ(storage.currentVolume(), 0u);

    // 90 + 10 = 100, so this read ends exactly at the end of the data and must succeed.
    storage.seekTo(90, CZipStorage::SeekFromBeginning);
    char buffer[10];
    EXPECT_EQ(storage.readBytes(buffer, 10, CZipStorage::Span::AtOnce), 10u);
    EXPECT_EQ(QByteArray(buffer, 10), bytes.mid(90));
    // Only four bytes are left at 96 and there is no next volume to supply the other six.
    storage.seekTo(96, CZipStorage::SeekFromBeginning);
    EXPECT_EQ(
        zipStorageCauseOf([&] { storage.readBytes(buffer, 10, CZipStorage::Span::AcrossVolumes); }), 101);
    // The failed read has used up those four bytes, so even a single one more is refused.
    EXPECT_EQ(zipStorageCauseOf([&] { storage.readBytes(buffer, 1, CZipStorage::Span::AtOnce); }), 101);
    // Offsets beyond the data are refused before any seek.
    EXPECT_EQ(zipStorageCauseOf([&] { storage.seekTo(101, CZipStorage::SeekFromBeginning); }), 101);
    EXPECT_EQ(zipStorageCauseOf([&] { storage.seekTo(~quint64(0), CZipStorage::SeekFromBeginning); }), 101);
    // 50 + 50 lands on 100, the end itself, which is a valid position. One step further is not.
    storage.seekTo(50, CZipStorage::SeekFromBeginning);
    storage.seekTo(50, CZipStorage::SeekCurrent);
    EXPECT_EQ(storage.position(), 100u);
    EXPECT_EQ(zipStorageCauseOf([&] { storage.seekTo(1, CZipStorage::SeekCurrent); }), 101);

    // Bytes before the archive shift every position on the first volume.
    storage.setBytesBeforeArchive(20);
    // Position 10 of the archive is byte 30 of the file, and the storage takes the 20 off again
    // when it reports where it is.
    storage.seekTo(10, CZipStorage::SeekFromBeginning);
    EXPECT_EQ(file.position(), 30u);
    EXPECT_EQ(storage.position(), 10u);
    // Adding the 20 bytes to this offset would wrap around to 14, which lies inside the data. The
    // range check must therefore hold without relying on the sum.
    EXPECT_EQ(
        zipStorageCauseOf([&] { storage.seekTo(~quint64(0) - 5, CZipStorage::SeekFromBeginning); }), 101);
}

TEST(ZipStorage, FindsSignaturesBackwards)
{
    // The signature lies astride the two last 32 KiB pieces.
    QByteArray bytes(70000, 'x');
    // This is 37230, and the last 32 KiB piece starts at 37232, so two bytes of the signature fall
    // on each side of the border.
    const qsizetype astride = 70000 - 32768 - 2;
    bytes.replace(astride, 4, QByteArray(ZipStorageTestEndSignature, 4));
    CZipMemFile file;
    file.attach(reinterpret_cast<quint8 *>(bytes.data()), quint64(bytes.size()), 0);
    CZipStorage storage;
    storage.attachFile(&file, 1, false);
    // A depth of 65557 reaches back to byte 4443, well before the signature. A depth of 32768
    // stops at 37232 and misses its first two bytes.
    EXPECT_EQ(storage.findSignatureBackwards(ZipStorageTestEndSignature, 65557), quint64(astride));
    // Outside the depth it is not found.
    EXPECT_EQ(storage.findSignatureBackwards(ZipStorageTestEndSignature, 32768), CZipStorage::NotFound);

    // A partial match restarts on the signature's last byte: "PPK\5\6" and "PK\5PK\5\6".
    for (const QByteArray &tail :
        {QByteArray("PPK\x05\x06zz"), QByteArray("PK\x05PK\x05\x06"), QByteArray("PK\x05\x06PK\x05\x06")}) {
        QByteArray small = QByteArray("abc") + tail;
        CZipMemFile smallFile;
        smallFile.attach(reinterpret_cast<quint8 *>(small.data()), quint64(small.size()), 0);
        CZipStorage smallStorage;
        smallStorage.attachFile(&smallFile, 1, false);
        // Pieces of three bytes cannot hold the four-byte signature, so every match has to be
        // carried over from one piece to the next.
        smallStorage.setSearchChunkSize(3); // many small pieces
        // The occurrence nearest the end counts. The expected positions are 4, 6 and 7; in the
        // last case a complete signature at 3 must be passed over.
        EXPECT_EQ(smallStorage.findSignatureBackwards(ZipStorageTestEndSignature, 100),
            quint64(small.lastIndexOf(QByteArray(ZipStorageTestEndSignature, 4))))
            << tail.toHex().toStdString();
    }

    // Three bytes are too few for the signature, and the depth is far larger than the file. The
    // search must end with its not-found value instead of reading before the start.
    QByteArray tiny("K\x05\x06");
    CZipMemFile tinyFile;
    tinyFile.attach(reinterpret_cast<quint8 *>(tiny.data()), 3, 0);
    CZipStorage tinyStorage;
    tinyStorage.attachFile(&tinyFile, 1, false);
    EXPECT_EQ(tinyStorage.findSignatureBackwards(ZipStorageTestEndSignature, 65557), ~quint64(0));
}

TEST(ZipStorage, NamesTheVolumesOfSplitArchives)
{
    CZipRegularSplitNamesHandler regular;
    const QString archive = QStringLiteral("/d/name.zip");
    regular.initialize(archive);
    // The volume number takes the place of the zip extension, with at least two digits and more
    // from 100 on.
    EXPECT_EQ(regular.volumeName(archive, 1, CZipSplitNamesHandler::ExistingArchive),
        QStringLiteral("/d/name.z01"));
    EXPECT_EQ(regular.volumeName(archive, 99, 0), QStringLiteral("/d/name.z99"));
    EXPECT_EQ(regular.volumeName(archive, 100, 0), QStringLiteral("/d/name.z100"));
    // The last volume keeps the archive's own name, whatever number is passed.
    EXPECT_EQ(regular.volumeName(archive, 3, CZipSplitNamesHandler::LastVolume), archive);
    EXPECT_EQ(regular.volumeNumber(archive), 0u);

    CZipBinSplitNamesHandler binary;
    // Without the existing-archive flag the number is added after the full name, with at least
    // three digits.
    EXPECT_EQ(binary.volumeName(archive, 1, 0), QStringLiteral("/d/name.zip.001"));
    // For an existing archive the number already in the name is replaced, not followed by a second
    // one.
    EXPECT_EQ(binary.volumeName(QStringLiteral("/d/name.001"), 1000, CZipSplitNamesHandler::ExistingArchive),
        QStringLiteral("/d/name.1000"));
    EXPECT_EQ(binary.volumeNumber(QStringLiteral("/d/name.zip.001")), 1u);
    EXPECT_EQ(binary.volumeNumber(QStringLiteral("/d/name.1000")), 1000u);
    // From here on 0 means that the name carries no usable number: too few digits, the number
    // zero, no digits, or 4294967296, one more than 32 bits can hold.
    EXPECT_EQ(binary.volumeNumber(QStringLiteral("/d/name.01")), 0u);
    EXPECT_EQ(binary.volumeNumber(QStringLiteral("/d/name.000")), 0u);
    EXPECT_EQ(binary.volumeNumber(QStringLiteral("/d/name.zip")), 0u);
    EXPECT_EQ(binary.volumeNumber(QStringLiteral("/d/name.4294967296")), 0u);
}

TEST(ZipStorage, ReadsTheVolumesOfASplitArchiveAcrossTheirBoundaries)
{
    test_support::TemporaryFolder folder;
    const QByteArray content = zip_test::noiseBytes(200000, 7);
    folder.writeFile(QStringLiteral("data.bin"), content);
    // Storing without compression keeps the size predictable: three volumes of 65536 bytes hold
    // 196608, less than the 200000 of content, so a fourth is needed.
    ASSERT_TRUE(zip_test::runTool(QStringLiteral("zip"),
        {QStringLiteral("-q"), QStringLiteral("-0"), QStringLiteral("-s"), QStringLiteral("64k"),
            QStringLiteral("split.zip"), QStringLiteral("data.bin")},
        folder.path()));
    QByteArray whole;
    // Listed in volume order, with split.zip last, because offsets into the joined bytes are
    // compared with positions in the volumes.
    QStringList volumes = {QStringLiteral("split.z01"), QStringLiteral("split.z02"),
        QStringLiteral("split.z03"), QStringLiteral("split.zip")};
    for (const QString &volume : volumes)
        whole += zip_test::readWholeFile(folder.filePath(volume));
    ASSERT_GT(whole.size(), 200000);

    const QString archivePath = folder.filePath(QStringLiteral("split.zip"));
    CZipFile file;
    ASSERT_TRUE(file.open(archivePath, CZipFile::ModeRead, CZipAbstractFile::ErrorMode::Raise));
    CZipStorage storage;
    storage.attachFile(&file, 1, false);
    const quint64 endRecord = storage.findSignatureBackwards(ZipStorageTestEndSignature, 65557);
    ASSERT_NE(endRecord, CZipStorage::NotFound);
    const QByteArray lastVolumeBytes = zip_test::readWholeFile(archivePath);
    // The number of the disk follows the four signature bytes. It counts from 0, so 3 stands for
    // the fourth volume.
    const quint32 lastVolume = zip_test::readLe16(lastVolumeBytes, qsizetype(endRecord) + 4);
    ASSERT_EQ(lastVolume, 3u);
    storage.setupSegmentation(lastVolume);
    EXPECT_EQ(storage.flags() & 0xF0, 0x30u);

    // One read from the start of the first volume to the end of the last.
    storage.switchVolume(0);
    // The storage reopens the same file object on another volume, so its path shows which one is
    // in use.
    EXPECT_EQ(file.filePath(), folder.filePath(QStringLiteral("split.z01")));
    storage.seekTo(0, CZipStorage::SeekFromBeginning);
    QByteArray all(whole.size(), Qt::Uninitialized);
    EXPECT_EQ(storage.readBytes(all.data(), quint32(all.size()), CZipStorage::Span::AcrossVolumes),
        quint32(all.size()));
    EXPECT_EQ(all, whole);
    EXPECT_EQ(storage.currentVolume(), 3u);

    // Forward seeks cross volumes; a read that must stay in one volume does not.
    storage.switchVolume(0);
    storage.seekTo(0, CZipStorage::SeekFromBeginning);
    // The length comes from the disk, so the borders below do not depend on how the tool fills its
    // volumes.
    const qsizetype firstLength = zip_test::readWholeFile(folder.filePath(volumes[0])).size();
    // Ten bytes past the end of volume 0 is offset 10 of volume 1.
    storage.seekTo(quint64(firstLength) + 10, CZipStorage::SeekCurrent);
    EXPECT_EQ(storage.currentVolume(), 1u);
    char four[4];
    storage.readBytes(four, 4, CZipStorage::Span::AtOnce);
    EXPECT_EQ(QByteArray(four, 4), whole.mid(firstLength + 10, 4));
    storage.switchVolume(0);
    storage.seekTo(quint64(firstLength) - 2, CZipStorage::SeekFromBeginning);
    // Two bytes are left in the volume and four are wanted, so this read fails, while the same
    // read across volumes below takes two from each side.
    EXPECT_EQ(zipStorageCauseOf([&] { storage.readBytes(four, 4, CZipStorage::Span::AtOnce); }), 101);
    storage.switchVolume(0);
    storage.seekTo(quint64(firstLength) - 2, CZipStorage::SeekFromBeginning);
    storage.readBytes(four, 4, CZipStorage::Span::AcrossVolumes);
    EXPECT_EQ(QByteArray(four, 4), whole.mid(firstLength - 2, 4));
    // Nothing lies beyond the last volume.
    EXPECT_EQ(
        zipStorageCauseOf([&] { storage.seekTo(quint64(whole.size()), CZipStorage::SeekCurrent); }), 101);

    // A missing volume raises the disk file's error.
    storage.switchVolume(2);
    // The storage stands on volume 2, so going to volume 1 has to open split.z02, which is now
    // gone.
    QDir(folder.path()).remove(volumes[1]);
    EXPECT_EQ(zipStorageCauseOf([&] { storage.switchVolume(1); }), 2);

    // Held in memory, the archive cannot reach its other volumes: the read ends with 101.
    QByteArray inMemory = lastVolumeBytes;
    CZipMemFile memoryFile;
    memoryFile.attach(reinterpret_cast<quint8 *>(inMemory.data()), quint64(inMemory.size()), 0);
    CZipStorage memoryStorage;
    memoryStorage.attachFile(&memoryFile, 1, false);
    memoryStorage.setupSegmentation(lastVolume);
    // Ten bytes remain and twenty are asked for, which forces a change of volume in the middle of
    // the read.
    memoryStorage.seekTo(quint64(inMemory.size()) - 10, CZipStorage::SeekFromBeginning);
    char twenty[20];
    EXPECT_EQ(
        zipStorageCauseOf([&] { memoryStorage.readBytes(twenty, 20, CZipStorage::Span::AcrossVolumes); }),
        101);
    EXPECT_EQ(zipStorageCauseOf([&] { memoryStorage.switchVolume(0); }), 101);
}

TEST(ZipStorage, WritesThroughItsBuffer)
{
    CZipMemFile file;
    CZipStorage storage;
    storage.attachFile(&file, 4, false);
    EXPECT_EQ(storage.currentVolume(), 0u);
    const QByteArray data = zip_test::noiseBytes(150000, 3);
    storage.writeBytes(data.constData(), 100, CZipStorage::Span::AtOnce);
    // The first 100 bytes are only buffered: the file is still empty, yet the position already
    // counts them.
    EXPECT_EQ(file.length(), 0u);
    EXPECT_EQ(storage.position(), 100u);
    storage.writeBytes(data.constData() + 100, quint32(data.size() - 100), CZipStorage::Span::AcrossVolumes);
    // Of the 150000 bytes, 18928 still wait in the buffer until the flush.
    EXPECT_EQ(file.length(), 131072u);
    storage.flush();
    // Comparing the content also proves that the two writes, split at byte 100, join without a gap
    // or a repeat.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(file.data()), qsizetype(file.length())), data);
}
