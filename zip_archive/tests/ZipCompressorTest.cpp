/*
 * Runs the deflate and bzip2 compressors in both directions and checks data, sizes, CRC and causes
 * of errors. Entries compressed by zlib and bzip2 directly are packed into archives and decoded,
 * first with correct headers and then with headers or data that do not fit together. Another test
 * covers the factory, the options and the translation of library error codes. The round trips
 * compress into a memory file, with and without encryption, and decode from it with the same
 * header object, which carries the sizes and the CRC from one direction to the other.
 */
#include "CBzip2Compressor.h"
#include "CDeflateCompressor.h"
#include "CZipAutoBuffer.h"
#include "CZipCryptograph.h"
#include "CZipException.h"
#include "CZipFileHeader.h"
#include "CZipMemFile.h"
#include "CZipStorage.h"
#include "ZipDirectoryReader.h"
#include "ZipEntryDecoder.h"
#include "ZipRecordBuilder.h"
#include "ZipTestTools.h"
#include "test_support/QtPrinters.h"

#include <bzlib.h>

#include <gtest/gtest.h>

using zip_test::ZipDirectoryReader;
using zip_test::ZipTestArchive;
using zip_test::ZipTestEntry;

namespace {

// The numbers repeat after 1000 lines, because 7 and 1000 share no factor. 1000 lines are 19890
// bytes, so 20000 lines give 397800.
QByteArray zipCompressorText(int lines)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += "compressor line " + QByteArray::number(i * 7 % 1000) + "\n";
    return text;
}

QByteArray zipCompressorBzip2(const QByteArray &bytes)
{
    // bzip2 asks for room for the input plus 1% plus 600 bytes; 2% plus 700 is always enough, so
    // the call cannot run out of output.
    QByteArray out(bytes.size() + bytes.size() / 50 + 700, Qt::Uninitialized);
    unsigned int length = unsigned(out.size());
    BZ2_bzBuffToBuffCompress(
        out.data(), &length, const_cast<char *>(bytes.constData()), unsigned(bytes.size()), 9, 0, 0);
    // On return, length holds the bytes really written, and the rest of the buffer is cut off.
    out.resize(qsizetype(length));
    return out;
}

ZipTestEntry zipCompressedEntry(const QByteArray &name, const QByteArray &content, quint16 method)
{
    // The CRC and the uncompressed size stay those of the plain content; only the method, the data
    // and the compressed size are replaced. Method 0 keeps its data as it is.
    ZipTestEntry entry = zip_test::zipStoredEntry(name, content);
    entry.method = method;
    if (method == 8)
        entry.data = zip_test::zipRawDeflate(content);
    else if (method == 12)
        entry.data = zipCompressorBzip2(content);
    entry.compressedSize = quint64(entry.data.size());
    return entry;
}

zip_test::ZipDecodeResult zipDecodeOne(const ZipTestEntry &entry, quint32 piece = 65536)
{
    ZipTestArchive archive;
    archive.entries = {entry};
    ZipDirectoryReader reader(archive.build());
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return nothing.
    EXPECT_EQ(reader.read(), 0);
    return zip_test::zipDecodeEntry(reader, 0, QByteArray(), piece);
}

} // namespace

TEST(ZipCompressor, DecodesEntriesWithTruthfulHeaders)
{
    // 397800 bytes in pieces of 10000 take 40 steps, so the decoders have to keep their state
    // between calls.
    const QByteArray text = zipCompressorText(20000);
    for (const quint16 method : {quint16(0), quint16(8), quint16(12)}) {
        SCOPED_TRACE(method);
        const zip_test::ZipDecodeResult result = zipDecodeOne(zipCompressedEntry("e", text, method), 10000);
        EXPECT_EQ(result.cause, 0);
        EXPECT_EQ(result.data, text);
        EXPECT_EQ(result.crc, zip_test::zipCrc(text));
        EXPECT_FALSE(result.bytesStillExpected);
        EXPECT_FALSE(result.spun);
    }

    // After the end of the stream, decompress returns 0 at once; a stored entry needs no zlib.
    ZipTestArchive archive;
    archive.entries = {zipCompressedEntry("d", text, 8), zipCompressedEntry("s", "stored bytes", 0)};
    ZipDirectoryReader reader(archive.build());
    ASSERT_EQ(reader.read(), 0);
    reader.m_directory.openEntry(0);
    // One compressor object serves both entries, so beginDecompression() must clear what the
    // deflate stream left behind.
    CDeflateCompressor compressor(&reader.m_storage);
    compressor.beginDecompression(reader.m_directory.header(0), nullptr);
    // The buffer has room for 10 bytes more than the text, so the first call has to stop at the
    // end of the data and not at the end of the buffer.
    QByteArray out(qsizetype(text.size()) + 10, Qt::Uninitialized);
    EXPECT_EQ(compressor.decompress(out.data(), quint32(out.size())), quint32(text.size()));
    EXPECT_EQ(compressor.decompress(out.data(), quint32(out.size())), 0u);
    EXPECT_EQ(compressor.decompress(out.data(), quint32(out.size())), 0u);
    compressor.endDecompression(false);
    reader.m_directory.closeEntry(false);
    reader.m_directory.openEntry(1);
    compressor.beginDecompression(reader.m_directory.header(1), nullptr);
    // "stored bytes" is 12 bytes long: 5 in the first call, the remaining 7 in the second although
    // 100 are asked for, then 0.
    EXPECT_EQ(compressor.decompress(out.data(), 5), 5u);
    EXPECT_EQ(compressor.decompress(out.data(), 100), 7u);
    EXPECT_EQ(compressor.decompress(out.data(), 100), 0u);
    EXPECT_EQ(compressor.crc(), zip_test::zipCrc("stored bytes"));
    compressor.endDecompression(false);

    // Stored bytes fewer than the encryption header and trailer around them.
    CZipFileHeader encrypted(nullptr);
    encrypted.m_method = 0;
    // One byte less than the encryption adds. Subtracting the overhead from such a size would wrap
    // to a huge count, so the header must be refused before decoding, even with no cryptograph
    // passed.
    for (const int encryption : {0, 1, 3}) {
        encrypted.m_encryptionMethod = quint8(encryption);
        encrypted.m_compressedSize = CZipCryptograph::addedBytes(encryption) - 1;
        EXPECT_EQ(zip_test::causeOf([&] { compressor.beginDecompression(&encrypted, nullptr); }), 101);
    }
}

TEST(ZipCompressor, LyingHeadersNeverGiveMoreThanDeclaredNorSpin)
{
    const QByteArray text = zipCompressorText(2000);
    const QByteArray large = zip_test::noiseBytes(400000, 4); // more than one buffer of stored bytes
    // An entry whose header and data disagree, and what may come of it. stillExpected and
    // delivered are compared only where 0 is the sole cause; elsewhere they play no part, which is
    // why delivered can be -1.
    struct Row
    {
        const char *what;
        ZipTestEntry entry;
        QList<int> causes; // any of them; 0 alone: no exception
        bool stillExpected;
        qsizetype delivered;
    };
    QList<Row> rows;
    for (const quint16 method : {quint16(0), quint16(8), quint16(12)}) {
        // Claiming 100 bytes fewer must end in an error, while claiming 100 more is no exception:
        // the whole text arrives and the decoder reports that bytes are still expected.
        ZipTestEntry fewer = zipCompressedEntry("fewer", text, method);
        fewer.uncompressedSize -= 100;
        rows.append({"claims fewer bytes", fewer, {101, 506}, false, text.size() - 100});
        ZipTestEntry more = zipCompressedEntry("more", text, method);
        more.uncompressedSize += 100;
        rows.append({"claims more bytes", more, {0}, true, text.size()});
    }
    // The noise hardly shrinks, so most of the compressed input is still unread when the 1000
    // declared bytes are out. 506 is the cause for zlib's code -5, as the table in the next test
    // shows.
    ZipTestEntry fewerLarge = zipCompressedEntry("fewer-large", large, 8);
    fewerLarge.uncompressedSize = 1000;
    rows.append({"deflate claims fewer while stored bytes remain", fewerLarge, {506}, false, 1000});
    ZipTestEntry storedMore = zipCompressedEntry("stored-more", text, 0);
    // The compressed size matches the 50 bytes present; only the uncompressed size, still that of
    // the whole text, is wrong.
    storedMore.compressedSize = 50;
    storedMore.data = text.left(50);
    rows.append({"stored claims more than it stores", storedMore, {0}, true, 50});
    ZipTestEntry truncated = zipCompressedEntry("truncated", text, 8);
    truncated.data.truncate(truncated.data.size() / 2);
    // The compressed size is cut along with the data, so the input ends inside the stream and does
    // not run on into the next record.
    truncated.compressedSize = quint64(truncated.data.size());
    rows.append({"truncated deflate stream", truncated, {101, 504, 506}, true, -1});
    ZipTestEntry corrupt = zipCompressedEntry("corrupt", text, 12);
    // Starting at byte 20 leaves the stream signature and the start of the first block intact, so
    // decoding begins normally and fails later, inside the data.
    for (qsizetype i = 20; i < corrupt.data.size(); i += 50)
        corrupt.data[i] = char(corrupt.data[i] ^ 0x55);
    rows.append({"corrupt bzip2 stream", corrupt, {101, 603, 604}, true, -1});
    ZipTestEntry badMagic = zipCompressedEntry("magic", text, 12);
    badMagic.data[0] = 'X';
    rows.append({"bzip2 without its magic", badMagic, {604}, true, -1});

    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.what) + " method " + std::to_string(row.entry.method));
        // The text is 39780 bytes: one call is enough for 65536, while 999 takes 40. The limits
        // must hold in both cases.
        for (const quint32 piece : {65536u, 999u}) {
            const zip_test::ZipDecodeResult result = zipDecodeOne(row.entry, piece);
            EXPECT_FALSE(result.spun);
            EXPECT_TRUE(row.causes.contains(result.cause)) << result.cause;
            // Holds for every row, whether it fails or not: a caller who sized a buffer from the
            // header is not given more than that.
            EXPECT_LE(quint64(result.data.size()), row.entry.uncompressedSize);
            if (row.causes == QList<int> {0}) {
                EXPECT_EQ(result.bytesStillExpected, row.stillExpected);
                EXPECT_EQ(result.data.size(), row.delivered);
            }
        }
    }
}

TEST(ZipCompressor, FactoryOptionsAndLevels)
{
    // No file is attached, since nothing in this test reads or writes data.
    CZipStorage storage;
    // Stored entries go through the deflate class as well. For a method it does not know the
    // factory returns null and does not raise.
    EXPECT_NE(dynamic_cast<CDeflateCompressor *>(CZipCompressor::newForMethod(0, &storage).get()), nullptr);
    EXPECT_NE(dynamic_cast<CDeflateCompressor *>(CZipCompressor::newForMethod(8, &storage).get()), nullptr);
    EXPECT_NE(dynamic_cast<CBzip2Compressor *>(CZipCompressor::newForMethod(12, &storage).get()), nullptr);
    for (const quint16 method : {quint16(1), quint16(9), quint16(14), quint16(99)})
        EXPECT_EQ(CZipCompressor::newForMethod(method, &storage), nullptr) << method;

    // bzip2 block sizes run from 1 to 9, so level 0 is raised to 1, and the default level -1
    // becomes 6.
    EXPECT_EQ(CBzip2Compressor::blockSizeForLevel(-1), 6);
    EXPECT_EQ(CBzip2Compressor::blockSizeForLevel(0), 1);
    EXPECT_EQ(CBzip2Compressor::blockSizeForLevel(9), 9);

    CDeflateCompressor deflate(&storage);
    // The map holds options for both compressors under their type. The deflate compressor must
    // pick its own and leave the bzip2 ones alone.
    CZipCompressor::COptionsMap options;
    auto deflateOptions = std::make_unique<CDeflateCompressor::COptions>();
    deflateOptions->m_bufferSize = 4096;
    deflateOptions->m_verifyStreamEnd = false;
    options[CZipCompressor::OptionsTypeDeflate] = std::move(deflateOptions);
    options[CZipCompressor::OptionsTypeBzip2] = std::make_unique<CBzip2Compressor::COptions>();
    deflate.applyOptions(options);
    const auto *applied = static_cast<const CDeflateCompressor::COptions *>(deflate.options());
    EXPECT_EQ(applied->m_bufferSize, 4096u);
    EXPECT_FALSE(applied->m_verifyStreamEnd);
    EXPECT_EQ(applied->copy()->optionsType(), CZipCompressor::OptionsTypeDeflate);

    // The same number means different errors in zlib and bzip2, so each compressor translates its
    // own codes. 100 is the general cause for a number the library in question has no cause for,
    // such as -7 for zlib or -10 for both.
    struct LibraryCode
    {
        int code;
        int deflateCause;
        int bzip2Cause;
    };
    CBzip2Compressor bzip2(&storage);
    for (const LibraryCode &row :
        {LibraryCode {1, 500, 100}, LibraryCode {2, 501, 100}, LibraryCode {-1, 502, 600},
            LibraryCode {-2, 503, 601}, LibraryCode {-3, 504, 602}, LibraryCode {-4, 505, 603},
            LibraryCode {-5, 506, 604}, LibraryCode {-6, 507, 605}, LibraryCode {-7, 100, 606},
            LibraryCode {-8, 100, 607}, LibraryCode {-9, 100, 608}, LibraryCode {-10, 100, 100}}) {
        EXPECT_EQ(deflate.causeOfLibraryCode(row.code), row.deflateCause) << row.code;
        EXPECT_EQ(bzip2.causeOfLibraryCode(row.code), row.bzip2Cause) << row.code;
    }
}

TEST(ZipCompressor, RoundTripsEveryMethodWithEveryCryptograph)
{
    // 298350 bytes of text that shrinks, then 200000 of noise that does not.
    const QByteArray data = zipCompressorText(15000) + zip_test::noiseBytes(200000, 12);
    const CZipAutoBuffer password("pass word", 9);
    for (const quint16 method : {quint16(0), quint16(8), quint16(12)}) {
        // For 255 the factory gives no cryptograph, hence the null checks below; that round runs
        // without encryption.
        for (const int encryption : {255, 0, 1, 2, 3}) {
            SCOPED_TRACE(std::to_string(method) + "/" + std::to_string(encryption));
            CZipMemFile file;
            CZipStorage storage;
            storage.attachFile(&file, 4, false);
            CZipFileHeader header(nullptr);
            header.m_method = method;
            header.m_encryptionMethod = quint8(encryption);
            // Bit 0 marks the entry as encrypted and bit 3 announces a data descriptor. With bit 3
            // the classic encryption takes its check value from the time and not from the CRC,
            // which is not known yet, so the time must be set before beginEncoding().
            header.m_flags = encryption == 255 ? 0x08 : 0x09;
            header.m_time = 0x5A17;
            std::unique_ptr<CZipCryptograph> writer = CZipCryptograph::newForMethod(encryption);
            // The encryption header has to be in the storage before the first compressed byte, and
            // endEncoding() may add its trailer only after endCompression() has written the last
            // one.
            if (writer)
                writer->beginEncoding(password, header, storage);
            std::unique_ptr<CZipCompressor> compressor = CZipCompressor::newForMethod(method, &storage);
            compressor->beginCompression(-1, &header, writer.get());
            // 498350 bytes make 16 pieces of 30000 and a last one of 18350.
            for (qsizetype at = 0; at < data.size(); at += 30000)
                compressor->compress(
                    data.constData() + at, quint32(qMin<qsizetype>(30000, data.size() - at)));
            compressor->endCompression(false);
            if (writer)
                writer->endEncoding(header, storage);
            // Without the flush, bytes could still be in the storage's buffer, and the file length
            // compared below would be too small.
            storage.flush();
            EXPECT_EQ(header.m_uncompressedSize, quint64(data.size()));
            EXPECT_EQ(header.m_crc32, zip_test::zipCrc(data));
            // The compressed size counts what the encryption adds, so it equals the whole file.
            EXPECT_EQ(header.m_compressedSize, file.length());
            // Stored data cannot get smaller, and encryption even adds to it. For the other
            // methods the text saves far more than the overhead costs.
            if (method != 0) {
                EXPECT_LT(file.length(), quint64(data.size()));
            }

            CZipMemFile input;
            // The bytes are read through a second file and storage, so nothing buffered while
            // writing can help the decoding.
            input.attachReadOnly(file.data(), file.length());
            CZipStorage reading;
            reading.attachFile(&input, 1, false);
            std::unique_ptr<CZipCryptograph> reader = CZipCryptograph::newForMethod(encryption);
            if (reader) {
                ASSERT_TRUE(reader->beginDecoding(password, header, reading));
            }
            std::unique_ptr<CZipCompressor> decompressor = CZipCompressor::newForMethod(method, &reading);
            decompressor->beginDecompression(&header, reader.get());
            QByteArray decoded;
            QByteArray piece(70000, Qt::Uninitialized);
            // A count of 0 ends the loop; the checks behind it make sure that this was the real
            // end of the data and not an early stop.
            while (const quint32 count = decompressor->decompress(piece.data(), quint32(piece.size())))
                decoded.append(piece.constData(), qsizetype(count));
            EXPECT_EQ(decompressor->remainingUncompressed(), 0u);
            EXPECT_EQ(decompressor->crc(), header.m_crc32);
            decompressor->endDecompression(false);
            if (reader) {
                // The trailer follows the compressed data, so it is checked only after the
                // decompressor has finished.
                EXPECT_EQ(zip_test::causeOf([&] { reader->endDecoding(header, reading); }), 0);
            }
            EXPECT_EQ(decoded, data);
        }
    }

    // Level -1 is zlib's default level; level 0 stores.
    const auto deflated = [&](int level) {
        // Everything is built anew for each level, so the results differ only by the level. The
        // returned array copies the bytes, because the memory file is gone when the lambda
        // returns.
        CZipMemFile file;
        CZipStorage storage;
        storage.attachFile(&file, 4, false);
        CZipFileHeader header(nullptr);
        CDeflateCompressor compressor(&storage);
        compressor.beginCompression(level, &header, nullptr);
        compressor.compress(data.constData(), quint32(data.size()));
        compressor.endCompression(false);
        storage.flush();
        return QByteArray(reinterpret_cast<const char *>(file.data()), qsizetype(file.length()));
    };
    // zlib's default corresponds to level 6, so the two outputs must agree byte for byte. Level 0
    // wraps the data in stored blocks, whose headers make the result longer than the input.
    EXPECT_EQ(deflated(-1), deflated(6));
    EXPECT_NE(deflated(-1), deflated(1));
    EXPECT_GT(deflated(0).size(), data.size());
}
