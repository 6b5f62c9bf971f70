/*
 * Checks AesCrypt's sealed format, its refusals and its agreement with the openssl tool. A sealed
 * block is a 16-byte vector followed by AES-256-CTR ciphertext as long as the plain data, and the
 * tests take blocks apart and build them on that layout. LogCapture shows which refusals write a
 * log line and that normal use writes none. The last test needs the openssl executable on the path
 * and fails without it.
 */
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include "crypt/AesCrypt.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

namespace {

// A repeatable 32-byte key, the only length AesCrypt is shown to accept; different fill characters
// give different keys.
QByteArray aesCryptTestKey(char fill)
{
    return QByteArray(32, fill);
}

// Runs "openssl enc -aes-256-ctr" on the input with the key and vector given as hex digits.
bool aesCryptRunOpenSslEnc(const QString &direction, const QByteArray &key, const QByteArray &iv,
    const QByteArray &input, QByteArray *output)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (program.isEmpty()) {
        ADD_FAILURE() << "The openssl command-line tool is missing: run scripts/install-dependencies.sh";
        return false;
    }
    QProcess process;
    process.start(program,
        {QStringLiteral("enc"), direction, QStringLiteral("-aes-256-ctr"), QStringLiteral("-K"),
            QString::fromLatin1(key.toHex()), QStringLiteral("-iv"), QString::fromLatin1(iv.toHex())});
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "openssl did not start";
        return false;
    }
    process.write(input);
    // The tool reads its input to the end, so without this it would wait for more until the time
    // limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        // The second wait lets the killed process end before the QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "openssl did not finish";
        return false;
    }
    *output = process.readAllStandardOutput();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // An exit code means something only after a normal exit, so a crash is ruled out as well.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

TEST(AesCrypt, SealsAndOpensBlocksOfEverySize)
{
    test_support::LogCapture log;
    AesCrypt crypt;
    const QByteArray key = aesCryptTestKey('k');
    const QByteArray otherKey = aesCryptTestKey('o');
    // The sizes lie on both sides of the 16-byte AES block, then go on to many blocks; none may be
    // padded or cut.
    for (const qsizetype size :
        {qsizetype(1), qsizetype(15), qsizetype(16), qsizetype(17), qsizetype(1000), qsizetype(65536)}) {
        QByteArray plain(size, '\0');
        // The bytes run 3, 10, 17 and so on, wrapping at 256; as 7 is odd, every byte value
        // appears before the pattern repeats.
        for (qsizetype i = 0; i < size; ++i)
            plain[i] = char(i * 7 + 3);

        const QByteArray sealed = crypt.encrypt(plain, key);
        // The vector adds 16 bytes and nothing else does: 1 byte seals to 17, and 17 bytes to 33.
        ASSERT_EQ(sealed.size(), size + 16) << size;
        const QByteArray sealedAgain = crypt.encrypt(plain, key);
        ASSERT_EQ(sealedAgain.size(), size + 16) << size;
        // Two seals of the same data under the same key must start with different vectors, or they
        // would share a key stream.
        EXPECT_NE(sealed.left(16), sealedAgain.left(16)) << size;
        // Under a fresh vector the bytes differ too, but a block of a few bytes may repeat by
        // chance (one byte: 1 in 256); from 8 bytes on the chance is 2^-64.
        if (size >= 8) {
            EXPECT_NE(sealed.mid(16), sealedAgain.mid(16)) << size;
        }

        EXPECT_EQ(crypt.decrypt(sealed, key), plain) << size;
        EXPECT_EQ(crypt.decrypt(sealedAgain, key), plain) << size;
        // A wrong key is not noticed when opening: the result has the right length but other
        // bytes. One byte may still match by chance, hence the size test below.
        const QByteArray wrong = crypt.decrypt(sealed, otherKey);
        EXPECT_EQ(wrong.size(), size) << size;
        if (size >= 8) {
            EXPECT_NE(wrong, plain) << size;
        }
    }
    // Opening with the wrong key is included here: it logs nothing either.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(AesCrypt, RefusesBadInputAndKeysAndStaysUsable)
{
    const QByteArray key = aesCryptTestKey('k');
    struct Case
    {
        const char *name;
        bool encrypting;
        QByteArray input;
        QByteArray key;
        const char *logText; // null: no log line
    };
    // Each row breaks one rule. The rows with a bad key have enough input, so only the key check
    // can refuse them, and the 33-byte key shows that longer is refused too. A lone vector is a
    // valid seal of nothing: its empty result comes without a log line.
    const Case cases[] = {
        {"exactly a vector", false, QByteArray(16, 'v'), key, nullptr},
        {"empty plain data", true, QByteArray(), key, "Insufficient input data"},
        {"empty sealed block", false, QByteArray(), key, "Insufficient input data"},
        {"one byte sealed", false, QByteArray(1, 'v'), key, "Insufficient input data"},
        {"fifteen bytes sealed", false, QByteArray(15, 'v'), key, "Insufficient input data"},
        {"empty key, encrypting", true, QByteArray("data"), QByteArray(), "Invalid crypt key size."},
        {"empty key, decrypting", false, QByteArray(40, 'v'), QByteArray(), "Invalid crypt key size."},
        {"16-byte key, encrypting", true, QByteArray("data"), QByteArray(16, 'k'), "Invalid crypt key size."},
        {"16-byte key, decrypting", false, QByteArray(40, 'v'), QByteArray(16, 'k'),
            "Invalid crypt key size."},
        {"33-byte key, encrypting", true, QByteArray("data"), QByteArray(33, 'k'), "Invalid crypt key size."},
    };
    AesCrypt crypt;
    for (const Case &c : cases) {
        // A new capture for each row, so that the count of one line below belongs to this row
        // alone.
        test_support::LogCapture log;
        const QByteArray result
            = c.encrypting ? crypt.encrypt(c.input, c.key) : crypt.decrypt(c.input, c.key);
        EXPECT_TRUE(result.isEmpty()) << c.name;
        // The result is empty in every row; only the log tells a refusal from an empty success.
        if (c.logText == nullptr) {
            EXPECT_TRUE(log.lines().isEmpty()) << c.name;
        } else {
            ASSERT_EQ(log.lines().size(), 1) << c.name;
            EXPECT_EQ(log.lines().first().type, QtCriticalMsg) << c.name;
            EXPECT_EQ(log.lines().first().text, c.logText) << c.name;
        }
        // Every failure leaves the object ready for the next call.
        EXPECT_EQ(crypt.decrypt(crypt.encrypt("after", key), key), "after") << c.name;
    }
}

TEST(AesCrypt, GeneratesDistinctKeysAndAcceptsThePaddingSwitch)
{
    const QByteArray first = AesCrypt::generateCryptKey();
    const QByteArray second = AesCrypt::generateCryptKey();
    EXPECT_EQ(first.size(), 32);
    EXPECT_EQ(second.size(), 32);
    EXPECT_NE(first, second);

    // The switch must not change the format: 17 bytes seal to 33, where padding to whole blocks
    // would give 48, and a block sealed with it off opens with it on.
    AesCrypt crypt;
    EXPECT_TRUE(crypt.setPaddingEnabled(false));
    const QByteArray sealed = crypt.encrypt("seventeen bytes!!", first);
    EXPECT_EQ(sealed.size(), 17 + 16);
    EXPECT_TRUE(crypt.setPaddingEnabled(true));
    EXPECT_EQ(crypt.decrypt(sealed, first), "seventeen bytes!!");
}

TEST(AesCrypt, BlocksOpenWithTheOpenSslCommandLineAndTheReverse)
{
    AesCrypt crypt;
    const QByteArray key = AesCrypt::generateCryptKey();
    // 63 characters three times make 189 bytes: eleven whole blocks and 13 bytes over.
    const QByteArray plain
        = QByteArray("A text of several blocks that does not end on a block boundary.").repeated(3);

    const QByteArray sealed = crypt.encrypt(plain, key);
    QByteArray opened;
    // The tool takes the vector as an argument, so the sealed block is split after its first 16
    // bytes.
    ASSERT_TRUE(aesCryptRunOpenSslEnc(QStringLiteral("-d"), key, sealed.left(16), sealed.mid(16), &opened));
    EXPECT_EQ(opened, plain);

    // The last byte is ff, so the counter carries at the second block (0eff becomes 0f00); both
    // sides must carry alike for the texts to match.
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0eff");
    QByteArray ciphertext;
    ASSERT_TRUE(aesCryptRunOpenSslEnc(QStringLiteral("-e"), key, iv, plain, &ciphertext));
    EXPECT_EQ(ciphertext.size(), plain.size());
    // Putting the vector in front of the tool's output gives the layout that decrypt expects.
    EXPECT_EQ(crypt.decrypt(iv + ciphertext, key), plain);
}
