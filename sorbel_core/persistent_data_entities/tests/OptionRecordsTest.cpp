/*
 * Checks three small option records: their null and default objects, their byte forms and their
 * printed forms. Each record is written as an ArgList of two values, and reading fails as a whole,
 * giving a null object, if either value is missing or of the wrong kind. Null and default are
 * separate states, and the records differ in how null is written, so callers cannot treat them
 * alike.
 */
#include <gtest/gtest.h>

#include "SelfSignedSslCertificateOptions.h"
#include "UserSelfRegistrationOptions.h"
#include "WebClientOptions.h"

#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

TEST(OptionRecordsTest, NullAndDefaultValues)
{
    EXPECT_TRUE(UserSelfRegistrationOptions().isNull());
    EXPECT_TRUE(WebClientOptions().isNull());
    EXPECT_TRUE(SelfSignedSslCertificateOptions().isNull());

    // The default object is not null although both its flags are off, so isNull() must be asked
    // before the flags are taken as a choice.
    const UserSelfRegistrationOptions &registration = UserSelfRegistrationOptions::defaultOptions();
    EXPECT_FALSE(registration.isNull());
    EXPECT_FALSE(registration.isUserSelfRegistrationEnabled());
    EXPECT_FALSE(registration.isEmailVerificationRequired());

    const WebClientOptions &webClient = WebClientOptions::defaultOptions();
    EXPECT_FALSE(webClient.isNull());
    EXPECT_TRUE(webClient.isWebApiEnabled());
    EXPECT_TRUE(webClient.isWebClientEnabled());
}

// The two twins differ in their null forms: self-registration writes its null object as two
// false flags and logs empty input, the web-client options write nothing and read nothing silently.
TEST(OptionRecordsTest, AsymmetricNullForms)
{
    // Null does not survive a round trip here: it writes the same bytes as two cleared flags, and
    // these read back as the default object, which is not null.
    EXPECT_EQ(UserSelfRegistrationOptions().toByteArray(), QByteArray::fromHex("01000100"));
    test_support::LogCapture log;
    const UserSelfRegistrationOptions registration
        = UserSelfRegistrationOptions::fromByteArray(QByteArray::fromHex("01000100"));
    EXPECT_EQ(registration, UserSelfRegistrationOptions::defaultOptions());
    // Has to come before the empty input is read, since that read logs a critical line into the
    // same capture.
    EXPECT_TRUE(log.lines().isEmpty());

    EXPECT_TRUE(UserSelfRegistrationOptions::fromByteArray(QByteArray()).isNull());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Cannot read bool by index 0")));

    // Drops the line logged by the empty self-registration input, so the final check covers only
    // the two silent records.
    log.clear();
    EXPECT_TRUE(WebClientOptions().toByteArray().isEmpty());
    EXPECT_TRUE(WebClientOptions::fromByteArray(QByteArray()).isNull());
    EXPECT_TRUE(SelfSignedSslCertificateOptions().toByteArray().isEmpty());
    EXPECT_TRUE(SelfSignedSslCertificateOptions::fromByteArray(QByteArray()).isNull());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(OptionRecordsTest, WebClientOptionsBytes)
{
    EXPECT_EQ(WebClientOptions::defaultOptions().toByteArray(), QByteArray::fromHex("01010101"));

    test_support::LogCapture log;
    // Two bytes hold just the first flag. The missing second one makes the whole record null; the
    // flag already read is not kept.
    EXPECT_TRUE(WebClientOptions::fromByteArray(QByteArray::fromHex("0101")).isNull());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Cannot read bool by index 1")));

    log.clear();
    // Three flags: false, true, true. The first two are used and the extra one is ignored without
    // a log line, so longer input is accepted.
    const WebClientOptions threeFlags = WebClientOptions::fromByteArray(QByteArray::fromHex("010001010101"));
    EXPECT_FALSE(threeFlags.isNull());
    EXPECT_FALSE(threeFlags.isWebApiEnabled());
    EXPECT_TRUE(threeFlags.isWebClientEnabled());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(OptionRecordsTest, SelfSignedCertificateRoundTripAndWrongKind)
{
    const SelfSignedSslCertificateOptions options(QByteArray("CERT"), QByteArray("KEY"));
    // The certificate goes before the key, each behind a prefix that holds its length with the low
    // byte first: 04000000 for CERT and 03000000 for KEY.
    EXPECT_EQ(options.toByteArray(), QByteArray::fromHex("1804000000434552541803000000") + QByteArray("KEY"));
    EXPECT_EQ(SelfSignedSslCertificateOptions::fromByteArray(options.toByteArray()), options);

    // The certificate at index 0 is readable, but index 1 holds a bool. The result must be null,
    // not an object with a certificate and no key.
    ArgList wrongKind;
    wrongKind.appendByteArray(QByteArray("CERT"));
    wrongKind.appendBool(true);
    test_support::LogCapture log;
    EXPECT_TRUE(SelfSignedSslCertificateOptions::fromByteArray(wrongKind.toByteArray()).isNull());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Cannot read QByteArray by index 1")));
}

TEST(OptionRecordsTest, PrintForms)
{
    // The printed form gives sizes only, so neither the certificate nor the private key text
    // reaches a log through it. The two sizes differ, so swapped fields would show.
    const SelfSignedSslCertificateOptions certificate(QByteArray(1200, 'c'), QByteArray(300, 'k'));
    EXPECT_EQ(certificate.toString(),
        QStringLiteral("SelfSignedSslCertificateOptions[m_caCertificateInPem.size()=1200, "
                       "m_privateKeyInPem.size()=300]"));
    EXPECT_EQ(SelfSignedSslCertificateOptions().toString(),
        QStringLiteral("SelfSignedSslCertificateOptions[Null]"));
    EXPECT_EQ(WebClientOptions::defaultOptions().toString(),
        QStringLiteral("WebClientOptions[m_isWebApiEnabled=true, m_isWebClientEnabled=true]"));
    EXPECT_EQ(UserSelfRegistrationOptions(true, false).toString(),
        QStringLiteral("UserSelfRegistrationOptions[m_isUserSelfRegistrationEnabled=true, "
                       "m_isEmailVerificationRequired=false]"));
}
