/*
 * Decodes archives made by zip, 7z and Python's zipfile, so that reading is tested on data from
 * other writers. Each test puts known text and noise into a temporary folder, runs the tool there
 * and loads the finished archive into a ZipDirectoryReader. Its read() has to succeed before
 * headers are looked at or an entry is passed to zipDecodeEntry, whose result holds the cause
 * raised, the decoded data and its CRC-32. The encrypted cases also alter archive bytes in memory
 * to see which changes are accepted and which fail.
 */
#include "CZipException.h"
#include "ZipDirectoryReader.h"
#include "ZipEntryDecoder.h"
#include "ZipRecordBuilder.h"
#include "ZipTestTools.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

using zip_test::ZipDirectoryReader;

namespace {

// Gives 46890 bytes of numbered lines. They compress well, yet no two are equal, so a lost,
// doubled or misplaced stretch shows up in a comparison.
QByteArray zipDecodingText()
{
    QByteArray text;
    for (int i = 0; i < 3000; ++i)
        text += "entry line " + QByteArray::number(i) + "\n";
    return text;
}

// Rewrites the vendor version of every AES block (0x9901) and the CRC-32 of every local and
// central header in a copy of an archive with one entry.
QByteArray zipRewriteAesVersion(QByteArray archive, quint16 version, quint32 crc)
{
    // The tag 0x9901 is stored low byte first and the block's length of 7 follows, so the version
    // sits at offsets 4 and 5 from a match. Only its low byte is taken from the argument, which
    // therefore has to stay below 256.
    const QByteArray aesTag("\x01\x99\x07\x00", 4);
    for (qsizetype at = archive.indexOf(aesTag); at >= 0; at = archive.indexOf(aesTag, at + 1)) {
        archive[at + 4] = char(version);
        archive[at + 5] = 0;
    }
    QByteArray crcBytes;
    zip_test::appendLe32(crcBytes, crc);
    const qsizetype local = archive.indexOf(QByteArray("PK\x03\x04", 4));
    const qsizetype central = archive.indexOf(QByteArray("PK\x01\x02", 4));
    // The CRC-32 lies 14 bytes into a local header and 16 into a central one. Four bytes replace
    // four, so the central position found beforehand still holds after the first replacement, as
    // do the offsets stored in the archive.
    archive.replace(local + 14, 4, crcBytes);
    archive.replace(central + 16, 4, crcBytes);
    return archive;
}

} // namespace

TEST(ZipDecodingTools, EncryptedEntriesOfZipAnd7zDecodeToTheirBytes)
{
    test_support::TemporaryFolder folder;
    const QByteArray text = zipDecodingText();
    const QByteArray noise = zip_test::noiseBytes(70000, 8);
    folder.writeFile(QStringLiteral("text.txt"), text);
    folder.writeFile(QStringLiteral("noise.bin"), noise);
    ASSERT_TRUE(zip_test::runTool(QStringLiteral("zip"),
        {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("s3cret"),
            QStringLiteral("traditional.zip"), QStringLiteral("text.txt"), QStringLiteral("noise.bin")},
        folder.path()));
    for (const QString &strength : {QStringLiteral("128"), QStringLiteral("192"), QStringLiteral("256")}) {
        ASSERT_TRUE(zip_test::runTool(QStringLiteral("7z"),
            {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bso0"),
                QStringLiteral("-mem=AES") + strength, QStringLiteral("-ps3cret"),
                QStringLiteral("aes") + strength + QStringLiteral(".zip"), QStringLiteral("text.txt")},
            folder.path()));
    }

    {
        ZipDirectoryReader reader(
            zip_test::readWholeFile(folder.filePath(QStringLiteral("traditional.zip"))));
        ASSERT_EQ(reader.read(), 0);
        ASSERT_EQ(reader.m_directory.count(), 2u);
        EXPECT_EQ(reader.m_directory.header(0)->m_encryptionMethod, 0);
        const zip_test::ZipDecodeResult first = zip_test::zipDecodeEntry(reader, 0, "s3cret");
        EXPECT_EQ(first.cause, 0);
        EXPECT_EQ(first.data, text);
        EXPECT_EQ(first.crc, zip_test::zipCrc(text));
        // A piece size of 1000 splits the 70000 bytes over many calls, so the cipher's keys have
        // to carry on correctly from one piece to the next.
        const zip_test::ZipDecodeResult second = zip_test::zipDecodeEntry(reader, 1, "s3cret", 1000);
        EXPECT_EQ(second.data, noise);
        // The traditional header's check byte lets about one wrong password in 256 through (the
        // archive is made anew each run); such an entry never decodes to its bytes.
        const zip_test::ZipDecodeResult wrong = zip_test::zipDecodeEntry(reader, 0, "wrong");
        EXPECT_TRUE(!wrong.passwordAccepted || wrong.cause != 0 || wrong.crc != zip_test::zipCrc(text))
            << "a wrong password decoded the entry";
    }

    for (const int strength : {1, 2, 3}) {
        SCOPED_TRACE(strength);
        // Turns the strength into the key size used in the file names: 1 gives 64 + 64 = 128 and 3
        // gives 64 + 192 = 256.
        const QString name = QStringLiteral("aes%1.zip").arg(64 + 64 * strength);
        const QByteArray archive = zip_test::readWholeFile(folder.filePath(name));
        ZipDirectoryReader reader(archive);
        ASSERT_EQ(reader.read(), 0);
        CZipFileHeader *header = reader.m_directory.header(0);
        EXPECT_EQ(header->m_encryptionMethod, strength);
        EXPECT_TRUE(header->m_isAe2);
        // An AE-2 entry leaves the CRC field at zero, so its content is vouched for by the
        // authentication code alone.
        EXPECT_EQ(header->m_crc32, 0u);
        const zip_test::ZipDecodeResult decoded = zip_test::zipDecodeEntry(reader, 0, "s3cret");
        EXPECT_EQ(decoded.cause, 0);
        EXPECT_EQ(decoded.data, text);
        EXPECT_FALSE(zip_test::zipDecodeEntry(reader, 0, "s3cret!").passwordAccepted);

        // The same entry in the other vendor version, with the CRC-32 that it then carries.
        ZipDirectoryReader ae1(zipRewriteAesVersion(archive, 1, zip_test::zipCrc(text)));
        ASSERT_EQ(ae1.read(), 0);
        EXPECT_FALSE(ae1.m_directory.header(0)->m_isAe2);
        EXPECT_EQ(ae1.m_directory.header(0)->m_crc32, zip_test::zipCrc(text));
        // The authentication code covers the encrypted data and not the headers, so it still
        // matches after the rewrite, while the CRC-32 now has to match too.
        const zip_test::ZipDecodeResult rewritten = zip_test::zipDecodeEntry(ae1, 0, "s3cret", 777);
        EXPECT_EQ(rewritten.cause, 0);
        EXPECT_EQ(rewritten.data, text);
    }

    // One changed byte of encrypted stored data fails the authentication code at the end.
    ASSERT_TRUE(zip_test::runTool(QStringLiteral("7z"),
        {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bso0"), QStringLiteral("-mx0"),
            QStringLiteral("-mem=AES256"), QStringLiteral("-ps3cret"), QStringLiteral("stored.zip"),
            QStringLiteral("text.txt")},
        folder.path()));
    const QByteArray stored = zip_test::readWholeFile(folder.filePath(QStringLiteral("stored.zip")));
    ZipDirectoryReader intact(stored);
    ASSERT_EQ(intact.read(), 0);
    CZipFileHeader *header = intact.m_directory.header(0);
    ASSERT_EQ(header->m_method, 0);
    EXPECT_EQ(zip_test::zipDecodeEntry(intact, 0, "s3cret").data, text);
    // The encrypted bytes start behind the local header, the 16 bytes of salt that AES-256 uses
    // and the 2 verifier bytes. A change before this point would hit the salt or verifier and be
    // refused as a wrong password instead.
    const quint64 dataStart = header->m_localHeaderOffset + header->m_localHeaderSize + 16 + 2;
    for (const qsizetype at : {qsizetype(dataStart), qsizetype(dataStart) + 1000}) {
        QByteArray tampered = stored;
        // In counter mode a flipped ciphertext bit flips just the same plaintext bit. As the entry
        // is stored, no decompressor trips over it and the damage is left for the code to find.
        tampered[at] = char(tampered[at] ^ 0x01);
        ZipDirectoryReader damaged(tampered);
        ASSERT_EQ(damaged.read(), 0);
        const zip_test::ZipDecodeResult result = zip_test::zipDecodeEntry(damaged, 0, "s3cret");
        EXPECT_EQ(result.cause, 123);
        // The full length is still delivered, because the code stands behind the data and is
        // compared after the last byte has been decoded.
        EXPECT_EQ(result.data.size(), text.size());
    }
}

TEST(ZipDecodingTools, EntriesOfPythonDecodeToTheirBytes)
{
    test_support::TemporaryFolder folder;
    const QByteArray text = zipDecodingText();
    const QByteArray noise = zip_test::noiseBytes(300000, 9);
    folder.writeFile(QStringLiteral("text.txt"), text);
    folder.writeFile(QStringLiteral("noise.bin"), noise);
    // Three methods with two files each, plus two empty entries, make the 8 entries counted below.
    // The name prefixes text, noise and empty later select the expected content.
    ASSERT_TRUE(zip_test::runPython(QStringLiteral(R"(
with zipfile.ZipFile('methods.zip', 'w') as z:
    for method, suffix in ((zipfile.ZIP_STORED, 'stored'), (zipfile.ZIP_DEFLATED, 'deflated'),
                           (zipfile.ZIP_BZIP2, 'bzip2')):
        z.write('text.txt', 'text.' + suffix, compress_type=method)
        z.write('noise.bin', 'noise.' + suffix, compress_type=method)
    z.writestr('empty.deflated', b'', compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('empty.bzip2', b'', compress_type=zipfile.ZIP_BZIP2)
)"),
        folder.path()));
    ZipDirectoryReader reader(zip_test::readWholeFile(folder.filePath(QStringLiteral("methods.zip"))));
    ASSERT_EQ(reader.read(), 0);
    ASSERT_EQ(reader.m_directory.count(), 8u);
    for (quint64 i = 0; i < reader.m_directory.count(); ++i) {
        const QString name = reader.m_directory.header(i)->fileName(CZipFileHeader::RawName::Keep);
        SCOPED_TRACE(name.toStdString());
        const QByteArray expected
            = name.startsWith(u"text") ? text : (name.startsWith(u"noise") ? noise : QByteArray());
        // The 300000 noise bytes need several pieces of 65536 or 4097 bytes but fit into a single
        // one of 1 << 20. Empty entries skip that largest size.
        for (const quint32 piece : {65536u, 4097u, 1u << 20}) {
            if (piece == 1 << 20 && expected.isEmpty())
                continue;
            const zip_test::ZipDecodeResult decoded
                = zip_test::zipDecodeEntry(reader, i, QByteArray(), piece);
            EXPECT_EQ(decoded.cause, 0);
            EXPECT_FALSE(decoded.bytesStillExpected);
            EXPECT_EQ(decoded.data, expected);
            // The header's CRC-32 was written by Python, so it checks the decoder's running value
            // independently of this project's own CRC code.
            EXPECT_EQ(decoded.crc, reader.m_directory.header(i)->m_crc32);
        }
    }
}
