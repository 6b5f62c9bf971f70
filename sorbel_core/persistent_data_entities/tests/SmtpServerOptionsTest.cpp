#include <gtest/gtest.h>

#include "SmtpServerOptions.h"

#include "test_support/LogCapture.h"

namespace {

SmtpServerOptions validOptions()
{
    return SmtpServerOptions(QStringLiteral("smtp.example.org"), 587, QStringLiteral("mailer"),
        QStringLiteral("pw"), QStringLiteral("noreply@example.org"), QStringLiteral("Server"), false, false);
}

} // namespace

TEST(SmtpServerOptionsTest, DefaultsAndRoundTrip)
{
    const SmtpServerOptions &defaults = SmtpServerOptions::defaultOptions();
    EXPECT_FALSE(defaults.isNull());
    EXPECT_EQ(defaults.smtpServerPort(), 587);
    EXPECT_EQ(defaults.smtpServerHost(), QString());

    test_support::LogCapture log;
    EXPECT_EQ(SmtpServerOptions::fromByteArray(defaults.toByteArray()), defaults);
    const SmtpServerOptions options(QStringLiteral("h"), 465, QStringLiteral("u"), QStringLiteral("p"),
        QStringLiteral("a@b.c"), QStringLiteral("Name"), true, true);
    EXPECT_EQ(SmtpServerOptions::fromByteArray(options.toByteArray()), options);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(SmtpServerOptionsTest, NullOptionsAreWrittenAndReadBackNotNull)
{
    const QByteArray bytes = SmtpServerOptions().toByteArray();
    EXPECT_FALSE(bytes.isEmpty());
    const SmtpServerOptions readBack = SmtpServerOptions::fromByteArray(bytes);
    EXPECT_FALSE(readBack.isNull());
    EXPECT_EQ(readBack.smtpServerPort(), 0);
    EXPECT_EQ(readBack.smtpServerHost(), QString());
    EXPECT_EQ(readBack.password(), QString());
}

TEST(SmtpServerOptionsTest, EmptyInputLogsAndGivesNull)
{
    test_support::LogCapture log;
    EXPECT_TRUE(SmtpServerOptions::fromByteArray(QByteArray()).isNull());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Cannot read QString by index 0")));
}

TEST(SmtpServerOptionsTest, IsValidChecksHostPortUserPasswordAndSender)
{
    EXPECT_TRUE(validOptions().isValid());
    EXPECT_FALSE(SmtpServerOptions::defaultOptions().isValid());

    const SmtpServerOptions v = validOptions();
    const SmtpServerOptions invalid[] = {
        SmtpServerOptions(
            QString(), 587, v.userName(), v.password(), v.senderEmail(), QString(), false, false),
        SmtpServerOptions(
            v.smtpServerHost(), 0, v.userName(), v.password(), v.senderEmail(), QString(), false, false),
        SmtpServerOptions(
            v.smtpServerHost(), 587, QString(), v.password(), v.senderEmail(), QString(), false, false),
        SmtpServerOptions(
            v.smtpServerHost(), 587, v.userName(), QString(), v.senderEmail(), QString(), false, false),
        SmtpServerOptions(v.smtpServerHost(), 587, v.userName(), v.password(),
            QStringLiteral("not-an-address"), QString(), false, false),
    };
    for (const SmtpServerOptions &options : invalid) {
        EXPECT_FALSE(options.isValid()) << options.toString().toStdString();
    }
}
