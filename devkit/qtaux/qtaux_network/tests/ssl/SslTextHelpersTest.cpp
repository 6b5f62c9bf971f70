/*
 * Pins the exact text that the TLS error helpers and the IPv4 helper produce, including an empty
 * list and error numbers without a name.
 */
#include "ssl/Ipv4Util.h"
#include "ssl/SslErrorUtil.h"

#include <QSslError>
#include <gtest/gtest.h>

TEST(SslTextHelpersTest, ErrorNamesAreTheFrameworkEnumerators)
{
    const struct
    {
        QSslError::SslError error;
        const char *name;
    } cases[] = {
        {QSslError::NoError, "NoError"},
        {QSslError::UnableToGetIssuerCertificate, "UnableToGetIssuerCertificate"},
        {QSslError::HostNameMismatch, "HostNameMismatch"},
        {QSslError::OcspSigRequred, "OcspSigRequred"},
        {QSslError::OcspStatusUnknown, "OcspStatusUnknown"},
        {QSslError::UnspecifiedError, "UnspecifiedError"},
        {static_cast<QSslError::SslError>(50), "50"},
        {static_cast<QSslError::SslError>(-5), "-5"},
    };
    // A value with no enumerator is printed as its decimal number, sign included: 50 gives "50"
    // and -5 gives "-5".
    for (const auto &testCase : cases)
        EXPECT_EQ(SslErrorUtil::sslErrorName(testCase.error), QString::fromLatin1(testCase.name))
            << testCase.name;
}

TEST(SslTextHelpersTest, ErrorAndListPrints)
{
    const QSslError expired(QSslError::CertificateExpired);
    // The description is taken from Qt itself, so only the surrounding format is fixed here, not
    // Qt's wording.
    const QString expiredText
        = QStringLiteral("QSslError[error=CertificateExpired, errorString=") + expired.errorString() + "]";
    EXPECT_EQ(SslErrorUtil::toString(expired), expiredText);

    const QSslError mismatch(QSslError::HostNameMismatch);
    EXPECT_EQ(SslErrorUtil::listToString({}), QStringLiteral("{}"));
    EXPECT_EQ(SslErrorUtil::listToString({expired, mismatch}),
        "{" + expiredText + ", " + SslErrorUtil::toString(mismatch) + "}");
}

TEST(SslTextHelpersTest, Ipv4AddressText)
{
    EXPECT_EQ(Ipv4Util::toString(0x7F000001), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Ipv4Util::toString(0), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(Ipv4Util::toString(0xFFFFFFFF), QStringLiteral("255.255.255.255"));
    // The highest byte comes first: C0, A8, 0A, 01 become 192, 168, 10, 1. Four different bytes
    // reveal a swapped order, which 0 and 0xFFFFFFFF cannot.
    EXPECT_EQ(Ipv4Util::toString(0xC0A80A01), QStringLiteral("192.168.10.1"));
}
