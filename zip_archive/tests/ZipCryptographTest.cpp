/*
 * Checks the encryption classes against literal PBKDF2 and SHA-1 answers, codes from OpenSSL's
 * HMAC and a keystream block built by hand. The encoders run on a storage over a memory file,
 * which is flushed before its bytes are cut up and compared, or attached read-only to a second
 * storage for decoding. beginEncoding writes the leading bytes, the data follows if there is any,
 * and for AES endEncoding appends the authentication code, so the calls have to come in that
 * order.
 */
#include "CZipAesCryptograph.h"
#include "CZipAutoBuffer.h"
#include "CZipCrc32Cryptograph.h"
#include "CZipFileHeader.h"
#include "CZipMemFile.h"
#include "CZipStorage.h"
#include "ZipTestTools.h"
#include "impl/ZipAesContext.h"
#include "impl/ZipHmacSha1.h"
#include "impl/ZipSaltGenerator.h"
#include "test_support/QtPrinters.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <gtest/gtest.h>

using zip_archive_impl::ZipAesContext;
using zip_archive_impl::ZipHmacSha1;

namespace {

// Goes through OpenSSL's one-shot HMAC instead of ZipHmacSha1, so the expected codes don't depend
// on the class under test. The result is the full 20-byte SHA-1 code; callers cut it to the 10
// bytes an entry stores.
QByteArray zipCryptoHmac(const QByteArray &key, const QByteArray &data)
{
    unsigned char code[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.constData(), int(key.size()),
        reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()), code, &length);
    return QByteArray(reinterpret_cast<const char *>(code), int(length));
}

QByteArray zipCryptoAesBlock(const QByteArray &key, const QByteArray &block)
{
    ZipAesContext context(reinterpret_cast<const quint8 *>(key.constData()), quint32(key.size()));
    QByteArray out(16, Qt::Uninitialized);
    context.encryptBlock(
        reinterpret_cast<const quint8 *>(block.constData()), reinterpret_cast<quint8 *>(out.data()));
    return out;
}

} // namespace

TEST(ZipCryptograph, Pbkdf2HmacSha1GivesTheRfc6070Answers)
{
    EXPECT_EQ(
        ZipHmacSha1::pbkdf2("password", "salt", 1, 20).toHex(), "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6");
    EXPECT_EQ(
        ZipHmacSha1::pbkdf2("password", "salt", 2, 20).toHex(), "ea600e44311f192490414fa62d3027f05da0c066");
    EXPECT_EQ(ZipHmacSha1::pbkdf2("password", "salt", 4096, 20).toHex(),
        "4b007901b765489abead49d926f721d065a429c1");
    // Asking for 25 bytes takes more than one 20-byte SHA-1 output, so this case also covers a
    // second PBKDF2 block, of which just 5 bytes are kept.
    EXPECT_EQ(
        ZipHmacSha1::pbkdf2("passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25)
            .toHex(),
        "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
}

TEST(ZipCryptograph, AesKeysComeFromTheDerivedMaterialInItsOrder)
{
    const QByteArray password = "secret";
    const CZipAutoBuffer passwordBuffer(password.constData(), quint32(password.size()));
    const QByteArray plain = "counter mode plaintext of more than one block";

    CZipMemFile file;
    CZipStorage storage;
    storage.attachFile(&file, 4, false);
    CZipFileHeader header(nullptr);
    CZipAesCryptograph writer(1);
    writer.beginEncoding(passwordBuffer, header, storage);
    // The 8 bytes of salt and 2 of verifier are counted here; the 10-byte code isn't written until
    // endEncoding.
    EXPECT_EQ(header.m_compressedSize, 10u);
    QByteArray cipher = plain;
    writer.encode(cipher.data(), quint32(cipher.size()));
    // encode just transforms the buffer in place. Writing it out is the caller's job and must
    // happen before endEncoding, which puts the code straight after the data.
    storage.writeBytes(cipher.constData(), quint32(cipher.size()), CZipStorage::Span::AcrossVolumes);
    writer.endEncoding(header, storage);
    storage.flush();
    const QByteArray stored(reinterpret_cast<const char *>(file.data()), qsizetype(file.length()));
    ASSERT_EQ(stored.size(), 8 + 2 + cipher.size() + 10);

    // Strength 1: 8 bytes of salt, 34 derived bytes: key 0-15, HMAC key 16-31, verifier 32-33.
    const QByteArray derived = ZipHmacSha1::pbkdf2(password, stored.left(8), 1000, 34);
    EXPECT_EQ(stored.mid(8, 2), derived.mid(32, 2));
    // The counter starts at 1, not 0, and its lowest byte comes first. Encrypting that block gives
    // the first 16 keystream bytes, and XOR with the ciphertext must return the plaintext at both
    // ends of the block.
    QByteArray counterOne(16, '\0');
    counterOne[0] = 1;
    const QByteArray keystream = zipCryptoAesBlock(derived.left(16), counterOne);
    EXPECT_EQ(char(cipher[0] ^ keystream[0]), plain[0]);
    EXPECT_EQ(char(cipher[15] ^ keystream[15]), plain[15]);
    EXPECT_EQ(stored.mid(10, cipher.size()), cipher);
    // The code is taken over the ciphertext, not the plaintext, with derived bytes 16-31 as its
    // key, and just the first 10 of its 20 bytes are stored.
    EXPECT_EQ(stored.right(10), zipCryptoHmac(derived.mid(16, 16), cipher).left(10));

    // Decoding reads the salt and verifier, decrypts and checks the code.
    CZipStorage reading;
    CZipMemFile readFile;
    readFile.attachReadOnly(reinterpret_cast<const quint8 *>(stored.constData()), quint64(stored.size()));
    reading.attachFile(&readFile, 1, false);
    CZipAesCryptograph reader(1);
    ASSERT_TRUE(reader.beginDecoding(passwordBuffer, header, reading));
    QByteArray decoded = stored.mid(10, cipher.size());
    reader.decode(decoded.data(), quint32(decoded.size()));
    EXPECT_EQ(decoded, plain);
    // The data was decoded from a copy in memory, so the storage has not moved past it. It goes to
    // 10 + 45 = 55, where the stored code begins, before endDecoding reads it.
    reading.seekTo(quint64(10 + cipher.size()), CZipStorage::SeekFromBeginning);
    EXPECT_EQ(zip_test::causeOf([&] { reader.endDecoding(header, reading); }), 0);

    // A wrong password fails the verifier.
    reading.seekTo(0, CZipStorage::SeekFromBeginning);
    EXPECT_FALSE(reader.beginDecoding(CZipAutoBuffer("wrong", 5), header, reading));
}

TEST(ZipCryptograph, EmptyEncryptedDataCarriesTheCodeOfNoData)
{
    const CZipAutoBuffer password("pw", 2);
    for (const int strength : {1, 2, 3}) {
        CZipMemFile file;
        CZipStorage storage;
        storage.attachFile(&file, 4, false);
        CZipFileHeader header(nullptr);
        CZipAesCryptograph writer(strength);
        writer.beginEncoding(password, header, storage);
        writer.endEncoding(header, storage);
        storage.flush();
        const QByteArray stored(reinterpret_cast<const char *>(file.data()), qsizetype(file.length()));
        const quint32 salt = CZipAesCryptograph::saltSize(strength);
        ASSERT_EQ(quint32(stored.size()), CZipCryptograph::addedBytes(strength));
        // The encryption key and the HMAC key are each twice as long as the salt, and 2 verifier
        // bytes follow. Strength 3 has 16 bytes of salt, so 66 bytes are derived and the HMAC key
        // is bytes 32-63.
        const QByteArray derived = ZipHmacSha1::pbkdf2("pw", stored.left(salt), 1000, int(4 * salt + 2));
        EXPECT_EQ(stored.right(10), zipCryptoHmac(derived.mid(2 * salt, 2 * salt), QByteArray()).left(10));
    }
    EXPECT_EQ(zipCryptoHmac(QByteArray(), QByteArray()).toHex(), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}

TEST(ZipCryptograph, CounterModeWrapsAndCarriesItsPositionAcrossCalls)
{
    const QByteArray key(32, 'k');
    ZipAesContext wrapping(reinterpret_cast<const quint8 *>(key.constData()), 32);
    // With the low eight bytes at 0xFF, the next increment must wrap them to zero. Bytes 8-15 hold
    // 0xA8 to 0xAF as markers: a carry out of byte 7 would turn 0xA8 into 0xA9.
    std::fill(wrapping.m_counter, wrapping.m_counter + 8, quint8(0xFF));
    for (int i = 8; i < 16; ++i)
        wrapping.m_counter[i] = quint8(0xA0 + i);
    quint8 byte = 0;
    wrapping.process(&byte, 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(wrapping.m_counter[i], 0) << i;
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(wrapping.m_counter[i], quint8(0xA0 + i)) << i;

    const QByteArray data = zip_test::noiseBytes(5000, 3);
    QByteArray whole = data;
    ZipAesContext one(reinterpret_cast<const quint8 *>(key.constData()), 16);
    one.process(reinterpret_cast<quint8 *>(whole.data()), quint32(whole.size()));
    QByteArray pieces = data;
    ZipAesContext many(reinterpret_cast<const quint8 *>(key.constData()), 16);
    // The fixed seed gives the same lengths on each run. They lie between 0 and 39, so pieces can
    // end inside a 16-byte block; a context that lost its place in the keystream between calls
    // would make pieces differ from whole.
    QRandomGenerator random(42);
    for (qsizetype at = 0; at < pieces.size();) {
        const qsizetype length = qMin<qsizetype>(pieces.size() - at, random.bounded(0, 40));
        many.process(reinterpret_cast<quint8 *>(pieces.data() + at), quint32(length));
        at += length;
    }
    EXPECT_EQ(pieces, whole);
    EXPECT_NE(whole, data);

    EXPECT_EQ(
        zip_test::causeOf([&] { ZipAesContext bad(reinterpret_cast<const quint8 *>(key.constData()), 20); }),
        100);
    EXPECT_EQ(zip_test::causeOf([] { CZipAesCryptograph bad(4); }), 100);
    EXPECT_EQ(zip_test::causeOf([] { CZipAesCryptograph::saltSize(0); }), 100);
}

TEST(ZipCryptograph, TraditionalKeysAndPasswordCheck)
{
    CZipCrc32Cryptograph cryptograph;
    // An empty password mixes nothing in, so the three keys keep their start values. The
    // zero-length calls below must not move them either.
    cryptograph.initKeys(CZipAutoBuffer());
    EXPECT_EQ(cryptograph.key(0), 0x12345678u);
    EXPECT_EQ(cryptograph.key(1), 0x23456789u);
    EXPECT_EQ(cryptograph.key(2), 0x34567890u);
    char nothing = 'n';
    cryptograph.decode(&nothing, 0);
    cryptograph.encode(&nothing, 0);
    EXPECT_EQ(cryptograph.key(0), 0x12345678u);
    EXPECT_EQ(nothing, 'n');

    // The check byte is the time's high byte with a data descriptor, the CRC's otherwise.
    const CZipAutoBuffer password("zip", 3);
    for (const quint16 flags : {quint16(0x09), quint16(0x01)}) {
        SCOPED_TRACE(flags);
        CZipFileHeader header(nullptr);
        header.m_flags = flags;
        header.m_time = 0xAB12;
        header.m_crc32 = 0xCD000000;
        CZipMemFile file;
        CZipStorage storage;
        storage.attachFile(&file, 4, false);
        CZipCrc32Cryptograph writer;
        writer.beginEncoding(password, header, storage);
        storage.flush();
        EXPECT_EQ(header.m_compressedSize, 12u);
        QByteArray stored(reinterpret_cast<const char *>(file.data()), 12);
        CZipMemFile readFile;
        readFile.attachReadOnly(reinterpret_cast<const quint8 *>(stored.constData()), 12);
        CZipStorage reading;
        reading.attachFile(&readFile, 1, false);
        CZipCrc32Cryptograph reader;
        // Both stored headers carry 0xAB. With flags 0x09 the reader compares it with the time's
        // high byte and accepts; with 0x01 it compares it with the CRC's 0xCD and refuses, until
        // the CRC is set to 0xAB000000 below.
        EXPECT_EQ(reader.beginDecoding(password, header, reading), flags == 0x09);
        header.m_crc32 = 0xAB000000;
        reading.seekTo(0, CZipStorage::SeekFromBeginning);
        EXPECT_TRUE(reader.beginDecoding(password, header, reading));
    }

    // Two headers made within the same second hold the same random bytes.
    CZipFileHeader header(nullptr);
    CZipMemFile first;
    CZipMemFile second;
    CZipStorage firstStorage;
    CZipStorage secondStorage;
    firstStorage.attachFile(&first, 4, false);
    secondStorage.attachFile(&second, 4, false);
    CZipCrc32Cryptograph writer;
    // The clock may tick between the two calls, so the pair is written again, up to three times,
    // until both fall within one second. Earlier attempts stay in the files, which is why just the
    // last 12 bytes of each are compared.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        writer.beginEncoding(password, header, firstStorage);
        writer.beginEncoding(password, header, secondStorage);
        if (QDateTime::currentSecsSinceEpoch() == before)
            break;
    }
    firstStorage.flush();
    secondStorage.flush();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(first.data()) + first.length() - 12, 12),
        QByteArray(reinterpret_cast<const char *>(second.data()) + second.length() - 12, 12));
}

TEST(ZipCryptograph, FactoryAddedBytesAndReuse)
{
    // The traditional header takes 12 bytes. AES adds salt, verifier and code, for strength 1 that
    // is 8 + 2 + 10 = 20. Methods 255 and 7 add nothing.
    EXPECT_EQ(CZipCryptograph::addedBytes(0), 12u);
    EXPECT_EQ(CZipCryptograph::addedBytes(1), 20u);
    EXPECT_EQ(CZipCryptograph::addedBytes(2), 24u);
    EXPECT_EQ(CZipCryptograph::addedBytes(3), 28u);
    EXPECT_EQ(CZipCryptograph::addedBytes(255), 0u);
    EXPECT_EQ(CZipCryptograph::addedBytes(7), 0u);

    EXPECT_EQ(CZipCryptograph::newForMethod(255), nullptr);
    EXPECT_NE(dynamic_cast<CZipCrc32Cryptograph *>(CZipCryptograph::newForMethod(0).get()), nullptr);
    EXPECT_NE(dynamic_cast<CZipCrc32Cryptograph *>(CZipCryptograph::newForMethod(9).get()), nullptr);
    const auto aes = CZipCryptograph::newForMethod(2);
    ASSERT_NE(dynamic_cast<CZipAesCryptograph *>(aes.get()), nullptr);
    // An AES object serves just its own strength, so it can't be reused for an entry of another
    // one.
    EXPECT_TRUE(aes->acceptsMethod(2));
    EXPECT_FALSE(aes->acceptsMethod(1));
    EXPECT_FALSE(aes->acceptsMethod(3));
    EXPECT_TRUE(CZipCrc32Cryptograph().acceptsMethod(0));
    EXPECT_FALSE(CZipCrc32Cryptograph().acceptsMethod(1));
}

TEST(ZipCryptograph, SaltGeneratorRunsTheSha1CompressionStep)
{
    // SHA-1 of "abc" is one compression of its padded block from the standard start value.
    quint32 state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    // SHA-1 padding puts 0x80 right behind the message and its length in bits at the end of the
    // block: 3 * 8 = 24.
    quint8 block[64] = {'a', 'b', 'c', 0x80};
    block[63] = 24;
    zip_archive_impl::ZipSaltGenerator::sha1Compress(state, block);
    EXPECT_EQ(state[0], 0xA9993E36u);
    EXPECT_EQ(state[4], 0x9CD0D89Du);

    QByteArray first(600, '\0');
    QByteArray second(600, '\0');
    CZipAesCryptograph::prngRandom(reinterpret_cast<quint8 *>(first.data()), 600);
    CZipAesCryptograph::prngRandom(reinterpret_cast<quint8 *>(second.data()), 600);
    EXPECT_NE(first, second);
    EXPECT_NE(first, QByteArray(600, '\0'));
    // 260 bytes are 13 SHA-1 outputs of 20 bytes, so a generator that repeated itself every 20
    // bytes would make these two stretches equal.
    EXPECT_NE(first.left(260), first.mid(260, 260));
}
