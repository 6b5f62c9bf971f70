#include "JsonWebToken.h"
#include "OpenSslCommandLine.h"
#include "impl/ECDSA.h"
#include "impl/PrivateKey.h"
#include "impl/RSA.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <openssl/err.h>

using push_token_provider_impl::ECDSA;
using push_token_provider_impl::PrivateKey;

namespace {

PrivateKey jwtLoadedKey(const QString &pem)
{
    PrivateKey key;
    EXPECT_TRUE(key.loadFromString(pem));
    return key;
}

QByteArray jwtDecodePart(const QString &part)
{
    const auto result = QByteArray::fromBase64Encoding(
        part.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    EXPECT_TRUE(result.decodingStatus == QByteArray::Base64DecodingStatus::Ok) << part.toStdString();
    return result.decoded;
}

// A token with the claims of the service-account assertion.
JsonWebToken jwtServiceAccountToken(JsonWebToken::Algorithm algorithm)
{
    JsonWebToken token;
    token.setAlgorithm(algorithm);
    token.setKeyId(QStringLiteral("0123456789abcdef"));
    token.setIssuer(QStringLiteral("pusher@example-project.iam.example.org"));
    token.setAudience(QStringLiteral("https://oauth2.example.org/token"));
    token.setIssuedAt(1700000000);
    token.setExpirationTime(1700003600);
    token.setClaim(
        QStringLiteral("scope"), QStringLiteral("https://example.org/auth/a https://example.org/auth/b"));
    return token;
}

// Bytes 0x01, 0x02, ... of the given length.
QByteArray jwtCountingBytes(char first, int length)
{
    QByteArray bytes;
    for (int i = 0; i < length; ++i)
        bytes.append(static_cast<char>(first + i));
    return bytes;
}

// A DER SEQUENCE of two INTEGERs whose contents are given (short lengths only).
QByteArray jwtDerSignature(const QByteArray &r, const QByteArray &s)
{
    QByteArray content;
    content.append('\x02').append(static_cast<char>(r.size())).append(r);
    content.append('\x02').append(static_cast<char>(s.size())).append(s);
    return QByteArray("\x30", 1).append(static_cast<char>(content.size())).append(content);
}

} // namespace

// Every signer against openssl: three unpadded Base64url parts, the header and claims as set,
// the signature of the JWS length, and openssl dgst -verify accepts it with the public key
// that openssl pkey -pubout extracts (ECDSA signatures re-encoded to DER).
TEST(JsonWebTokenTest, EverySignerVerifiesWithOpenSsl)
{
    struct Case
    {
        JsonWebToken::Algorithm algorithm;
        const char *keyKind;
        const char *digest;
        int signatureLength;
        bool isEcdsa;
    };
    const Case cases[] = {
        {JsonWebToken::RS256, "rsa2048", "sha256", 256, false},
        {JsonWebToken::RS384, "rsa2048", "sha384", 256, false},
        {JsonWebToken::RS512, "rsa2048", "sha512", 256, false},
        {JsonWebToken::ES256, "P-256", "sha256", 64, true},
        {JsonWebToken::ES384, "P-384", "sha384", 96, true},
        {JsonWebToken::ES512, "P-521", "sha512", 132, true},
    };
    for (const Case &testCase : cases) {
        const QString name = JsonWebToken::algorithmName(testCase.algorithm);
        SCOPED_TRACE(name.toStdString());
        const QString pem = OpenSslCommandLine::privateKey(testCase.keyKind);
        const JsonWebToken token = jwtServiceAccountToken(testCase.algorithm);

        const QString text = token.toString(jwtLoadedKey(pem));
        const QStringList parts = text.split(QLatin1Char('.'));
        ASSERT_EQ(parts.size(), 3) << text.toStdString();
        EXPECT_FALSE(text.contains('=') || text.contains('+') || text.contains('/'));

        EXPECT_EQ(jwtDecodePart(parts.at(0)),
            "{\"alg\":\"" + name.toLatin1() + "\",\"kid\":\"0123456789abcdef\",\"typ\":\"JWT\"}");
        EXPECT_EQ(jwtDecodePart(parts.at(1)),
            "{\"aud\":\"https://oauth2.example.org/token\",\"exp\":1700003600,\"iat\":1700000000,"
            "\"iss\":\"pusher@example-project.iam.example.org\","
            "\"scope\":\"https://example.org/auth/a https://example.org/auth/b\"}");

        const QByteArray signature = jwtDecodePart(parts.at(2));
        ASSERT_EQ(signature.size(), testCase.signatureLength);
        const QByteArray peerSignature
            = testCase.isEcdsa ? OpenSslCommandLine::ecdsaSignatureToDer(signature) : signature;
        QString report;
        EXPECT_TRUE(OpenSslCommandLine::verify(testCase.digest, OpenSslCommandLine::publicKeyOf(pem),
            (parts.at(0) + '.' + parts.at(1)).toLatin1(), peerSignature, &report))
            << report.toStdString();
    }
}

// The length of an ECDSA signature follows the key's curve, not the digest.
TEST(JsonWebTokenTest, EcdsaSignatureLengthFollowsTheCurve)
{
    const QString pem = OpenSslCommandLine::privateKey("P-384");
    const char *digests[] = {"sha256", "sha384", "sha512"};
    for (int digestIndex = 0; digestIndex < 3; ++digestIndex) {
        SCOPED_TRACE(digests[digestIndex]);
        ECDSA signer(digestIndex);
        signer.setPrivateKey(jwtLoadedKey(pem));
        const QByteArray data("header.claims");
        const QByteArray signature = signer.sign(data);
        ASSERT_EQ(signature.size(), 96);
        QString report;
        EXPECT_TRUE(OpenSslCommandLine::verify(digests[digestIndex], OpenSslCommandLine::publicKeyOf(pem),
            data, OpenSslCommandLine::ecdsaSignatureToDer(signature), &report))
            << report.toStdString();
    }
}

TEST(JsonWebTokenTest, NoneHasAnEmptySignatureAfterItsDot)
{
    JsonWebToken token;
    token.setAlgorithm(JsonWebToken::None);
    token.setIssuer(QStringLiteral("a"));
    token.setIssuer(QStringLiteral("b"));
    EXPECT_EQ(token.toString(PrivateKey()),
        JsonWebToken::base64UrlEncode("{\"alg\":\"none\",\"typ\":\"JWT\"}") + '.'
            + JsonWebToken::base64UrlEncode("{\"iss\":\"b\"}") + '.');

    // An algorithm value outside the table is named "none" and has no signer either.
    EXPECT_EQ(JsonWebToken::algorithmName(static_cast<JsonWebToken::Algorithm>(7)), "none");
    EXPECT_EQ(
        JsonWebToken::createSigningAlgorithm(static_cast<JsonWebToken::Algorithm>(7), PrivateKey()), nullptr);
}

// A failed signature gives no token at all, never one with an empty or foreign signature.
TEST(JsonWebTokenTest, FailedSigningGivesEmptyText)
{
    struct Case
    {
        const char *name;
        JsonWebToken::Algorithm algorithm;
        const char *keyKind; // nullptr: no key
        const char *warning;
    };
    const Case cases[] = {
        {"RS256 without a key", JsonWebToken::RS256, nullptr, "Can't init sign context."},
        {"ES256 without a key", JsonWebToken::ES256, nullptr, "Can't init sign context."},
        {"ES256 with an RSA key", JsonWebToken::ES256, "rsa2048", "Can't unpack DER-encoded signature."},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const PrivateKey key = testCase.keyKind
            ? jwtLoadedKey(OpenSslCommandLine::privateKey(testCase.keyKind))
            : PrivateKey();
        test_support::LogCapture log;
        EXPECT_EQ(jwtServiceAccountToken(testCase.algorithm).toString(key), QString());
        EXPECT_TRUE(log.contains(QtWarningMsg, testCase.warning));
    }
}

// DER signatures with short components are padded to the curve's size; components that do not
// fit and bytes that are no DER signature give nothing.
TEST(JsonWebTokenTest, UnpackGivesTheFixedLengthForm)
{
    const QByteArray r31 = jwtCountingBytes(0x01, 31);
    const QByteArray r32 = jwtCountingBytes(0x01, 32);
    const QByteArray s31 = jwtCountingBytes(0x20, 31);
    const QByteArray s32 = jwtCountingBytes(0x20, 32);
    const QByteArray r33 = QByteArray(1, '\x01') + r32;
    const QByteArray zero(1, '\0');
    struct Case
    {
        const char *name;
        QByteArray der;
        QByteArray expected;
        const char *warning;
    };
    const QList<Case> cases = {
        {"31-byte r", jwtDerSignature(r31, s32), zero + r31 + s32, nullptr},
        {"31-byte s", jwtDerSignature(r32, s31), r32 + zero + s31, nullptr},
        {"33-byte r", jwtDerSignature(r33, s32), QByteArray(),
            "Signature param sizes are inconsistent with the field prime size (p: 32, r: 33, s: 32)."},
        {"not DER", QByteArray("\x30\x05garbage"), QByteArray(), "Can't unpack DER-encoded signature."},
        {"empty", QByteArray(), QByteArray(), "Can't unpack DER-encoded signature."},
    };
    ECDSA signer(0);
    signer.setPrivateKey(jwtLoadedKey(OpenSslCommandLine::privateKey("P-256")));
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test_support::LogCapture log;
        EXPECT_EQ(signer.unpack(testCase.der), testCase.expected);
        if (testCase.warning)
            EXPECT_TRUE(log.contains(QtWarningMsg, testCase.warning));
        else
            EXPECT_TRUE(log.lines().isEmpty());
    }
}

TEST(JsonWebTokenTest, PrimeSizeOfEachKind)
{
    EXPECT_EQ(jwtLoadedKey(OpenSslCommandLine::privateKey("P-256")).primeSize(), 32);
    EXPECT_EQ(jwtLoadedKey(OpenSslCommandLine::traditionalPrivateKey("P-384")).primeSize(), 48);
    EXPECT_EQ(jwtLoadedKey(OpenSslCommandLine::privateKey("P-521")).primeSize(), 66);

    const PrivateKey rsaKey = jwtLoadedKey(OpenSslCommandLine::privateKey("rsa2048"));
    for (const PrivateKey &key : {rsaKey, PrivateKey()}) {
        test_support::LogCapture log;
        EXPECT_EQ(key.primeSize(), 0);
        EXPECT_TRUE(log.contains(QtWarningMsg, "Key is not an Elliptic Curve key."));
    }
}

TEST(JsonWebTokenTest, LoadsUnencryptedPemKeys)
{
    for (const QString &pem :
        {OpenSslCommandLine::privateKey("rsa2048"), OpenSslCommandLine::traditionalPrivateKey("rsa2048"),
            OpenSslCommandLine::privateKey("P-256"), OpenSslCommandLine::traditionalPrivateKey("P-256")}) {
        SCOPED_TRACE(pem.section('\n', 0, 0).toStdString());
        PrivateKey key;
        EXPECT_TRUE(key.isNull());
        EXPECT_TRUE(key.loadFromString(pem));
        EXPECT_FALSE(key.isNull());
        // Copies share the one key.
        const PrivateKey copy = key;
        EXPECT_EQ(copy.key(), key.key());
    }
}

// A key that cannot be read: false, the reason and OpenSSL's text at Critical, never the key
// itself; the key held before stays, and no error is left queued for the next operation.
TEST(JsonWebTokenTest, FailedLoadKeepsTheKeyAndLogsWhy)
{
    const QString pem = OpenSslCommandLine::privateKey("P-256");
    QByteArray encrypted;
    ASSERT_TRUE(OpenSslCommandLine::run(
        {"pkey", "-aes-256-cbc", "-passout", "pass:secret"}, pem.toLatin1(), &encrypted));
    const QString keyBody = pem.section('\n', 1, 1);

    struct Case
    {
        const char *name;
        QString text;
    };
    const QList<Case> cases = {
        {"no line breaks", QString(pem).remove('\n')},
        {"encrypted, no pass phrase asked for", QString::fromLatin1(encrypted)},
        {"empty", QString()},
        {"no key", QStringLiteral("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n")},
    };
    PrivateKey key = jwtLoadedKey(OpenSslCommandLine::privateKey("rsa2048"));
    const EVP_PKEY *before = key.key();
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test_support::LogCapture log;
        EXPECT_FALSE(key.loadFromString(testCase.text));
        EXPECT_EQ(key.key(), before);

        const auto lines = log.linesContaining("PEM_read_bio_PrivateKey failed.");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.first().type, QtCriticalMsg);
        EXPECT_TRUE(lines.first().text.startsWith("PEM_read_bio_PrivateKey failed.\n  error:"))
            << lines.first().text.toStdString();
        EXPECT_FALSE(lines.first().text.contains(keyBody));
        EXPECT_EQ(ERR_peek_error(), 0UL);
    }
}
