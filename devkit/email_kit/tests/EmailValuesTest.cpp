/*
 * Checks the value classes of the mail kit: when they count as null, which defaults they fill in,
 * what their printed form gives away and how socket errors turn into client errors. The tests
 * build values directly and read them back, without opening a connection. The two error tests walk
 * tables of cases, so a further error value is covered by adding a row. Where logging is part of
 * the behaviour, a log capture is created before the calls it has to observe.
 */
#include <gtest/gtest.h>

#include "EmailAddress.h"
#include "EmailAttachment.h"
#include "EmailMessage.h"
#include "SmtpClientConfig.h"
#include "SmtpClientError.h"
#include "impl/SmtpSocketError.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

using email_kit_impl::SmtpSocketError;

// Both data and file name are needed for a usable attachment; the content type is optional.
TEST(EmailValues, AttachmentIsNullWithoutDataOrFileNameAndDefaultsItsContentType)
{
    // The null content type is replaced by the general binary type, while the file name and data
    // are kept as given.
    const EmailAttachment plain("abc", QStringLiteral("a.txt"), QString());
    EXPECT_FALSE(plain.isNull());
    EXPECT_EQ(plain.contentType(), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(plain.fileName(), QStringLiteral("a.txt"));
    EXPECT_EQ(plain.data(), QByteArray("abc"));
    EXPECT_EQ(EmailAttachment("abc", QStringLiteral("a.txt"), QStringLiteral("text/plain")).contentType(),
        QStringLiteral("text/plain"));

    // One missing part empties the whole attachment: the first case passes a file name and a
    // content type, yet both read back empty because the data is missing. Callers so never see a
    // half-filled null attachment.
    for (const EmailAttachment &attachment :
        {EmailAttachment(QByteArray(), QStringLiteral("a.txt"), "text/plain"),
            EmailAttachment("abc", QString(), QStringLiteral("text/plain")), EmailAttachment()}) {
        EXPECT_TRUE(attachment.isNull());
        EXPECT_TRUE(attachment.contentType().isEmpty());
        EXPECT_TRUE(attachment.fileName().isEmpty());
        EXPECT_TRUE(attachment.data().isEmpty());
    }
}

TEST(EmailValues, AddressAndMessageNullFlags)
{
    // Null depends on the constructor used, not on the content: two null strings passed explicitly
    // still make a non-null address, and only the default-constructed one is null.
    EXPECT_FALSE(EmailAddress(QString(), QString()).isNull());
    EXPECT_TRUE(EmailAddress().isNull());
    EXPECT_TRUE(EmailMessage().isNull());

    EmailMessage message(EmailAddress("a@x.test", "A"), {EmailAddress("b@x.test", "B")}, "Subject", "Text",
        EmailMessage::Html);
    EXPECT_FALSE(message.isNull());
    EXPECT_TRUE(message.attachments().isEmpty());
    // A null attachment still takes a place in the list. With the real one after it the size is 2,
    // and the indexes below follow the order of the calls.
    message.addAttachment(EmailAttachment());
    message.addAttachment(EmailAttachment("1", "f", "t/t"));
    // Asserted rather than expected, since at() on a list that is too short would abort the test
    // program.
    ASSERT_EQ(message.attachments().size(), 2);
    EXPECT_TRUE(message.attachments().at(0).isNull());
    EXPECT_EQ(message.attachments().at(1).fileName(), QStringLiteral("f"));
}

// The printed form may end up in logs, so it must show neither the user name nor the password.
TEST(EmailValues, ConfigConstructorsAndPrintFormHideTheAccount)
{
    const SmtpClientConfig shortForm("smtp.example.test", 587, "user", "password");
    EXPECT_FALSE(shortForm.isNull());
    EXPECT_EQ(shortForm.protocol(), SmtpClientConfig::Smtp);
    EXPECT_FALSE(shortForm.isUnencryptedConnectionAllowed());
    // Comparing with the long constructor pins both defaults at once: the Smtp protocol, and no
    // permission for an unencrypted connection.
    EXPECT_EQ(shortForm,
        SmtpClientConfig(SmtpClientConfig::Smtp, "smtp.example.test", 587, "user", "password", false));
    EXPECT_EQ(shortForm.hostPort(), QStringLiteral("smtp.example.test:587"));

    const SmtpClientConfig full(SmtpClientConfig::Smtps, "h", 65535, "someone", "hunter22", true);
    // The highest TCP port must survive unchanged; a signed 16-bit field could not hold it.
    EXPECT_EQ(full.port(), 65535);
    EXPECT_TRUE(full.isUnencryptedConnectionAllowed());
    const QString printed = full.toString();
    EXPECT_FALSE(printed.contains(QStringLiteral("hunter22"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("someone"))) << printed.toStdString();
    // The password has eight characters, and its length is printed in place of its text. The user
    // name has seven, so this match cannot come from it.
    EXPECT_TRUE(printed.contains(QStringLiteral("<8 chars>"))) << printed.toStdString();
    EXPECT_TRUE(SmtpClientConfig().isNull());
    EXPECT_EQ(SmtpClientConfig().toString(), QStringLiteral("SmtpClientConfig[Null]"));
}

// Pins the numbers as well as the texts, because fromInt() builds an error from a bare integer.
TEST(EmailValues, ClientErrorNamesAndDescriptions)
{
    struct Case
    {
        int value;
        QString name;
        QString description;
    };
    const std::vector<Case> cases = {
        {0, "NoError", ""},
        {1, "ConnectionError", "Connection to SMTP server failed"},
        {2, "AuthError", "Authentication to SMTP server failed"},
        {3, "SmtpServerError", "SMTP server internal error occurred"},
        {4, "InconsistentStateError", "Inconsistent state error"},
    };
    // Created before the loop, so the emptiness check after it covers both calls for each known
    // value.
    test_support::LogCapture log;
    for (const Case &c : cases) {
        EXPECT_EQ(SmtpClientError::fromInt(c.value).name(), c.name);
        EXPECT_EQ(SmtpClientError::fromInt(c.value).description(), c.description);
    }
    EXPECT_TRUE(log.lines().isEmpty());

    // The value 7 lies outside the table. It is accepted by fromInt() and keeps its number, which
    // then appears in both texts.
    const SmtpClientError unknown = SmtpClientError::fromInt(7);
    EXPECT_EQ(unknown.description(), QStringLiteral("Unhandled case: 7"));
    // The order of the two calls matters here: description() reports an unknown value without
    // logging, whereas name() logs one critical line. Asking for the name first would make this
    // check fail.
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(unknown.name(), QStringLiteral("Unknown(7)"));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().at(0).type, QtCriticalMsg);
    EXPECT_TRUE(log.lines().at(0).text.contains(QStringLiteral("Unexpected SmtpClientError::m_value: 7")));
}

// Follows a socket error through both steps, first to its kind and then to the client error,
// together with the null flag and the retry decision.
TEST(EmailValues, SocketErrorMappings)
{
    struct Case
    {
        QAbstractSocket::SocketError socketError;
        bool isNull;
        SmtpSocketError::Kind kind;
        bool isRetryable;
        SmtpClientError clientError;
    };
    // TransientError and TlsError both become ConnectionError for the client, but only the first
    // is retried, so the table needs both columns. UnknownSocketError is the one row that gives a
    // null error. The last group has no case label of its own in fromSocketError() and tests its
    // default branch.
    const std::vector<Case> cases = {
        {QAbstractSocket::UnknownSocketError, true, SmtpSocketError::NoError, true, SmtpClientError::NoError},
        {QAbstractSocket::ConnectionRefusedError, false, SmtpSocketError::TransientError, true,
            SmtpClientError::ConnectionError},
        {QAbstractSocket::RemoteHostClosedError, false, SmtpSocketError::TransientError, true,
            SmtpClientError::ConnectionError},
        {QAbstractSocket::SocketResourceError, false, SmtpSocketError::TransientError, true,
            SmtpClientError::ConnectionError},
        {QAbstractSocket::SocketTimeoutError, false, SmtpSocketError::TransientError, true,
            SmtpClientError::ConnectionError},
        {QAbstractSocket::NetworkError, false, SmtpSocketError::TransientError, true,
            SmtpClientError::ConnectionError},
        {QAbstractSocket::OperationError, false, SmtpSocketError::TransientError, true,
            SmtpClientError::ConnectionError},
        {QAbstractSocket::TemporaryError, false, SmtpSocketError::TransientError, true,
            SmtpClientError::ConnectionError},
        {QAbstractSocket::SslHandshakeFailedError, false, SmtpSocketError::TlsError, false,
            SmtpClientError::ConnectionError},
        {QAbstractSocket::SslInternalError, false, SmtpSocketError::TlsError, false,
            SmtpClientError::ConnectionError},
        {QAbstractSocket::SslInvalidUserDataError, false, SmtpSocketError::TlsError, false,
            SmtpClientError::ConnectionError},
        {QAbstractSocket::HostNotFoundError, false, SmtpSocketError::PermanentSocketError, false,
            SmtpClientError::InconsistentStateError},
        {QAbstractSocket::SocketAccessError, false, SmtpSocketError::PermanentSocketError, false,
            SmtpClientError::InconsistentStateError},
        {QAbstractSocket::AddressInUseError, false, SmtpSocketError::PermanentSocketError, false,
            SmtpClientError::InconsistentStateError},
        {QAbstractSocket::SocketAddressNotAvailableError, false, SmtpSocketError::PermanentSocketError, false,
            SmtpClientError::InconsistentStateError},
        {QAbstractSocket::UnsupportedSocketOperationError, false, SmtpSocketError::PermanentSocketError,
            false, SmtpClientError::InconsistentStateError},
        {QAbstractSocket::UnfinishedSocketOperationError, false, SmtpSocketError::PermanentSocketError, false,
            SmtpClientError::InconsistentStateError},
        {QAbstractSocket::ProxyAuthenticationRequiredError, false, SmtpSocketError::PermanentSocketError,
            false, SmtpClientError::InconsistentStateError},
        {QAbstractSocket::ProxyConnectionRefusedError, false, SmtpSocketError::PermanentSocketError, false,
            SmtpClientError::InconsistentStateError},
        {QAbstractSocket::DatagramTooLargeError, false, SmtpSocketError::PermanentSocketError, false,
            SmtpClientError::InconsistentStateError},
    };
    for (const Case &c : cases) {
        // Names the failing row by its socket error number, since the checks below look alike for
        // all rows.
        SCOPED_TRACE(static_cast<int>(c.socketError));
        const SmtpSocketError error = SmtpSocketError::fromSocketError(c.socketError);
        EXPECT_EQ(error.isNull(), c.isNull);
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.isRetryable(), c.isRetryable);
        EXPECT_EQ(error.toSmtpClientError(), c.clientError);
    }
    // The kinds that only the session set-up and the reader produce.
    EXPECT_EQ(SmtpSocketError(SmtpSocketError::ProtocolError).toSmtpClientError(),
        SmtpClientError::SmtpServerError);
    // A server that breaks the protocol is not tried again, and neither is one that refuses the
    // log-in, checked below.
    EXPECT_FALSE(SmtpSocketError(SmtpSocketError::ProtocolError).isRetryable());
    EXPECT_EQ(SmtpSocketError(SmtpSocketError::AuthenticationFailed).toSmtpClientError(),
        SmtpClientError::AuthError);
    EXPECT_FALSE(SmtpSocketError(SmtpSocketError::AuthenticationFailed).isRetryable());
    // The enum has int as its fixed underlying type, so 9 is a valid value to cast although no
    // enumerator has it. It matches no case in the switch and takes the final return.
    EXPECT_EQ(SmtpSocketError(static_cast<SmtpSocketError::Kind>(9)).toSmtpClientError(),
        SmtpClientError::InconsistentStateError);
}
