/*
 * Covers the files that live in memory and the buffer and code page conversion beside them.
 * CZipMemFile is tried with memory of its own and with memory attached from outside,
 * CZipByteArrayFile over a caller's array. The rules they share are that reads stop short at the
 * end, that a gap left by a seek reads as zeros, and that a refused call raises cause 505 and
 * leaves position and data as they were. Most tests check capacity or pointers too, to show when
 * memory moves.
 */
#include "CZipAutoBuffer.h"
#include "CZipByteArrayFile.h"
#include "CZipException.h"
#include "CZipMemFile.h"
#include "impl/ZipCodePages.h"
#include "test_support/QtPrinters.h"

#include <cstring>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Gives the cause the action raised, or 0 if it ended normally, so a refusal fits into one
// expectation. Exceptions of other types are not caught.
int zipMemFileCauseOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const CZipException &exception) {
        return exception.m_cause;
    }
    return 0;
}

} // namespace

// Capacity grows by whole steps of 1024, while length counts only what was written.
TEST(ZipMemFile, GrowsInWholeStepsAndKeepsLengthAndPosition)
{
    CZipMemFile file;
    EXPECT_TRUE(file.isClosed());
    const QByteArray ten(10, 'a');
    file.write(ten.constData(), 10);
    EXPECT_EQ(file.capacity(), 1024u);
    EXPECT_EQ(file.length(), 10u);
    const QByteArray big(65536, 'b');
    file.write(big.constData(), quint32(big.size()));
    // 65546 bytes are needed; 65 steps of 1024 give 66560, as 64 would give only 65536.
    EXPECT_EQ(file.capacity(), 66560u);
    EXPECT_EQ(file.length(), 65546u);
    EXPECT_EQ(file.position(), 65546u);

    CZipMemFile sought;
    // A seek past the end reserves room at once, 5 steps for 5000 bytes, but the length stays 0
    // until something is written there.
    EXPECT_EQ(sought.seek(5000, CZipAbstractFile::Begin), 5000u);
    EXPECT_EQ(sought.capacity(), 5120u);
    EXPECT_EQ(sought.length(), 0u);
    EXPECT_EQ(sought.position(), 5000u);
    sought.write("x", 1);
    EXPECT_EQ(sought.length(), 5001u);
    // The gap left by the seek reads as zeros.
    sought.seekToBegin();
    QByteArray gap(5001, 'z');
    EXPECT_EQ(sought.read(gap.data(), 5001), 5001u);
    EXPECT_EQ(gap, QByteArray(5000, '\0') + 'x');
}

TEST(ZipMemFile, ReadsStopAtTheEnd)
{
    QByteArray data(100, Qt::Uninitialized);
    for (int i = 0; i < 100; ++i)
        data[i] = char(i);
    CZipMemFile file;
    file.write(data.constData(), 100);
    file.seek(90, CZipAbstractFile::Begin);
    char buffer[100] = {};
    EXPECT_EQ(file.read(buffer, 100), 10u);
    EXPECT_EQ(QByteArray(buffer, 10), data.mid(90));
    EXPECT_EQ(file.read(buffer, 100), 0u);
    // Offsets from the end are signed, so -10 from 100 is 90.
    EXPECT_EQ(file.seek(-10, CZipAbstractFile::End), 90u);
    EXPECT_EQ(file.seek(-5, CZipAbstractFile::Current), 85u);
    EXPECT_EQ(file.seek(0, 7), 85u); // an unknown origin leaves the position
    // With false the distance is counted back from the end: 100 - 30 = 70.
    EXPECT_EQ(file.safeSeek(30, false), 70u);
}

TEST(ZipMemFile, RefusalsRaise505AndChangeNothing)
{
    CZipMemFile file;
    file.write("abc", 3);
    EXPECT_EQ(zipMemFileCauseOf([&] { file.seek(-1, CZipAbstractFile::Begin); }), 505);
    // The position was 3 after the write, from where a step of -1 would be valid. It has to be 0
    // for the refusal.
    file.seekToBegin();
    EXPECT_EQ(zipMemFileCauseOf([&] { file.seek(-1, CZipAbstractFile::Current); }), 505);
    EXPECT_EQ(zipMemFileCauseOf([&] { file.seek(-4, CZipAbstractFile::End); }), 505);
    EXPECT_EQ(file.position(), 0u);

    QByteArray outside("0123456789");
    CZipMemFile attached;
    // A growth step of 0 fixes the size: the file works directly in the caller's ten bytes and can
    // never need more.
    attached.attach(reinterpret_cast<quint8 *>(outside.data()), quint64(outside.size()), 0);
    EXPECT_EQ(attached.capacity(), 10u);
    EXPECT_EQ(attached.length(), 10u);
    attached.seek(8, CZipAbstractFile::Begin);
    // Two of the three bytes would fit at position 8. The write is refused whole, so not even
    // those two are stored.
    EXPECT_EQ(zipMemFileCauseOf([&] { attached.write("xyz", 3); }), 505);
    EXPECT_EQ(outside, QByteArray("0123456789"));
    EXPECT_EQ(attached.data(), reinterpret_cast<const quint8 *>(outside.constData()));
    EXPECT_EQ(attached.length(), 10u);
    EXPECT_EQ(attached.position(), 8u);
    EXPECT_EQ(zipMemFileCauseOf([&] { attached.seek(11, CZipAbstractFile::Begin); }), 505);

    const QByteArray constant("fixed");
    CZipMemFile readOnly;
    readOnly.attachReadOnly(reinterpret_cast<const quint8 *>(constant.constData()), 5);
    EXPECT_EQ(zipMemFileCauseOf([&] { readOnly.write("X", 1); }), 505);
    // Unlike write, setLength reports its refusal by returning false.
    EXPECT_FALSE(readOnly.setLength(1));
    EXPECT_EQ(constant, QByteArray("fixed"));

    // Attached with a growth step, the file moves the data into a buffer of its own.
    CZipMemFile growing;
    growing.attach(reinterpret_cast<quint8 *>(outside.data()), 10, 16);
    growing.seekToEnd();
    growing.write("!", 1);
    EXPECT_EQ(outside, QByteArray("0123456789"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(growing.data()), 11), QByteArray("0123456789!"));
    // The step is added to the present capacity, 10 + 16 = 26, not rounded up to a multiple of 16.
    EXPECT_EQ(growing.capacity(), 26u);

    CZipMemFile empty;
    // With a null pointer the stated size of 99 is ignored, yet the file counts as open until it
    // is closed.
    empty.attach(nullptr, 99, 0);
    EXPECT_FALSE(empty.isClosed());
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_EQ(empty.close(), 0);
    EXPECT_TRUE(empty.isClosed());
    // There is nothing on disk to open, so the answer is false even in the mode that raises.
    EXPECT_FALSE(empty.open(QStringLiteral("/tmp"), 0, CZipAbstractFile::ErrorMode::Raise));
}

TEST(ZipMemFile, SetLengthGrowsOrCuts)
{
    CZipMemFile file;
    file.write("abcdef", 6);
    file.seek(2, CZipAbstractFile::Begin);
    EXPECT_TRUE(file.setLength(2000));
    EXPECT_EQ(file.length(), 2000u);
    EXPECT_EQ(file.position(), 2u);
    // Growing left the position at 2. Cutting puts it at the new end, 3, although 2 was still
    // inside.
    EXPECT_TRUE(file.setLength(3));
    EXPECT_EQ(file.length(), 3u);
    EXPECT_EQ(file.position(), 3u);
}

// The two writes, 65536 and 34464 bytes, fill the capacity exactly. The unchanged pointer shows
// that no growth took place, which matters to callers that hold on to data().
TEST(ZipMemFile, InitialCapacityAvoidsReallocation)
{
    CZipMemFile file(1024, 100000);
    EXPECT_EQ(file.capacity(), 100000u);
    const quint8 *before = file.data();
    const QByteArray data(100000, 'q');
    file.write(data.constData(), 65536);
    file.write(data.constData(), 100000 - 65536);
    EXPECT_EQ(file.data(), before);
    EXPECT_EQ(file.length(), 100000u);
}

TEST(ZipByteArrayFile, WritesIntoTheCallersArray)
{
    QByteArray bytes;
    bytes.reserve(64);
    const char *reserved = bytes.constData();
    CZipByteArrayFile file(bytes);
    file.write("abcdef", 6);
    EXPECT_EQ(bytes, QByteArray("abcdef"));
    EXPECT_EQ(bytes.constData(), reserved); // into the reserved room, not a copy

    // Overwriting in the middle and past the end; a seek beyond the end leaves a gap of
    // zeros once written.
    file.seek(4, CZipAbstractFile::Begin);
    file.write("XYZ", 3);
    EXPECT_EQ(bytes, QByteArray("abcdXYZ"));
    // Two past the end of 7 is position 9. The array keeps its size until the write, which fills
    // bytes 7 and 8 with zeros.
    file.seek(2, CZipAbstractFile::End);
    EXPECT_EQ(bytes.size(), 7);
    file.write("!", 1);
    EXPECT_EQ(bytes, QByteArray("abcdXYZ\0\0!", 10));
    EXPECT_EQ(file.length(), 10u);

    char buffer[8] = {};
    file.seekToBegin();
    EXPECT_EQ(file.read(buffer, 8), 8u);
    EXPECT_EQ(QByteArray(buffer, 8), bytes.left(8));
    EXPECT_EQ(file.read(buffer, 8), 2u);
    EXPECT_EQ(file.read(buffer, 8), 0u);

    EXPECT_TRUE(file.setLength(3));
    EXPECT_EQ(bytes, QByteArray("abc"));
    EXPECT_EQ(file.position(), 3u);
    // Growing adds zeros and leaves the position at 3, as checked further down.
    EXPECT_TRUE(file.setLength(5));
    EXPECT_EQ(bytes, QByteArray("abc\0\0", 5));

    // A position before the start, or beyond what an array can hold, is refused and changes
    // nothing.
    EXPECT_EQ(zipMemFileCauseOf([&] { file.seek(-6, CZipAbstractFile::End); }), 505);
    EXPECT_EQ(zipMemFileCauseOf([&] { file.seek(-1, CZipAbstractFile::Begin); }), 505);
    // The largest offset added to a length of 5 would overflow qint64, so this must be refused and
    // not wrap to a negative position.
    EXPECT_EQ(
        zipMemFileCauseOf([&] { file.seek(std::numeric_limits<qint64>::max(), CZipAbstractFile::End); }),
        505);
    EXPECT_EQ(file.position(), 3u);
    EXPECT_EQ(bytes, QByteArray("abc\0\0", 5));
}

TEST(ZipAutoBuffer, AllocateKeepsClearsOrFrees)
{
    CZipAutoBuffer buffer(8);
    char *data = buffer.data();
    std::memset(data, 'x', 8);
    // The same size again keeps the block and only clears it; size 0 frees it and gives null.
    EXPECT_EQ(buffer.allocate(8, CZipAutoBuffer::Fill::Zeroed), data);
    EXPECT_EQ(QByteArray(buffer.data(), 8), QByteArray(8, '\0'));
    EXPECT_EQ(buffer.allocate(0), nullptr);
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), 0u);

    CZipAutoBuffer source("abc", 3);
    CZipAutoBuffer copy = source;
    // Copies are deep, so releasing one leaves the other's bytes alone.
    EXPECT_NE(copy.data(), source.data());
    EXPECT_EQ(copy.toByteArray(), QByteArray("abc"));
    copy.release();
    EXPECT_TRUE(copy.isEmpty());
}

TEST(ZipAutoBuffer, ConvertsUtf8AndTheBuiltInCodePages)
{
    using zip_archive_impl::ZipCodePages;
    QString text = QStringLiteral("old");
    // An empty buffer must clear the text, not leave the old one standing.
    EXPECT_EQ(CZipAutoBuffer().toWideString(text, ZipCodePages::Utf8), 0);
    EXPECT_TRUE(text.isEmpty());

    // The result counts characters, not bytes: the last two bytes form one, so 5 bytes give 4.
    EXPECT_EQ(CZipAutoBuffer("\x63\x61\x66\xC3\xA9", 5).toWideString(text, ZipCodePages::Utf8), 4);
    EXPECT_EQ(text, QString::fromUtf8("caf\xC3\xA9"));

    // One row of each page: bytes 0x80 to 0x8F.
    QByteArray row;
    for (int byte = 0x80; byte < 0x90; ++byte)
        row.append(char(byte));
    const CZipAutoBuffer rowBuffer(row.constData(), quint32(row.size()));
    EXPECT_EQ(rowBuffer.toWideString(text, ZipCodePages::Oem), 16);
    EXPECT_EQ(text, QString::fromUtf8("ÇüéâäàåçêëèïîìÄÅ"));
    EXPECT_EQ(rowBuffer.toWideString(text, ZipCodePages::Ansi), 16);
    EXPECT_EQ(text, QString::fromUtf8("€\xC2\x81‚ƒ„…†‡ˆ‰Š‹Œ\xC2\x8DŽ\xC2\x8F"));
    // Bytes without a character in the ANSI page, such as 0x81, become the code point of the same
    // number, so no byte is lost.
    EXPECT_EQ(text.at(1).unicode(), 0x81);

    EXPECT_EQ(CZipAutoBuffer("\xE1\xFF", 2).toWideString(text, ZipCodePages::Oem), 2);
    EXPECT_EQ(text, QString::fromUtf8("ß\xC2\xA0"));
    EXPECT_EQ(CZipAutoBuffer("plain", 5).toWideString(text, 1250), 5);
    EXPECT_EQ(text, QStringLiteral("plain"));
}
