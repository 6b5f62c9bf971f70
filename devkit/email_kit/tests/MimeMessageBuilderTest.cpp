/*
 * Compares built mails byte for byte with expected texts and checks the helpers for header words,
 * dates, boundaries and quoted-printable text. The date and the boundary are passed to build() as
 * arguments, so fixed values make its output repeatable. The expected texts are put together from
 * shared pieces: a common head, the header of the text part and a header for each attachment.
 * Tests that change the default locale or the time zone put the old one back, since both apply to
 * the whole process.
 */
#include <gtest/gtest.h>

#include "impl/MailHeaderFormat.h"
#include "impl/MimeMessageBuilder.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <ctime>

using email_kit_impl::encodeHeaderWord;
using email_kit_impl::formatMailDate;
using email_kit_impl::MimeMessageBuilder;

namespace {

// Has the form newBoundary() produces, 32 lower-case hexadecimal digits, and is repeated literally
// in the expected texts below.
const QString mimeTestBoundary = QStringLiteral("0123456789abcdef0123456789abcdef");

// A fixed offset of 3600 seconds gives +0100 on any machine. The one-digit day, hour, minute and
// second show which fields are padded: "5 Mar" but "09:07:03".
const QDateTime mimeTestDate()
{
    return QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3), QTimeZone(3600));
}

// The defaults match the expected head below, so a case names just what differs from it.
EmailMessage mimeTestMessage(const QString &text, EmailMessage::TextFormat format = EmailMessage::PlainText,
    const QList<EmailAddress> &to = {EmailAddress("bob@example.test", "Bob")},
    const QString &fromDisplayName = QStringLiteral("Alice"))
{
    return EmailMessage(
        EmailAddress("alice@example.test", fromDisplayName), to, QStringLiteral("Hello"), text, format);
}

// Display names and the subject are written as encoded words even when they are plain ASCII, while
// the addresses stay readable.
const QByteArray mimeTestHead = "From: =?UTF-8?B?QWxpY2U=?= <alice@example.test>\r\n"
                                "To: =?UTF-8?B?Qm9i?= <bob@example.test>\r\n"
                                "Date: Tue, 5 Mar 2024 09:07:03 +0100\r\n"
                                "Subject: =?UTF-8?B?SGVsbG8=?=\r\n"
                                "MIME-Version: 1.0\r\n";

// Ends with the empty line that separates headers from content. It serves both as the end of a
// simple mail's headers and as the header of the text part in a multipart mail.
const QByteArray mimeTestPlainPart = "Content-Type: text/plain; charset=UTF-8\r\n"
                                     "Content-Transfer-Encoding: 8bit\r\n\r\n";

// Built at start-up from the two constants above. Within one source file such constants are
// initialised in the order they are written, so this one has to stay below them.
const QByteArray mimeTestMultipartHead = mimeTestHead
    + "Content-Type: multipart/mixed; boundary=0123456789abcdef0123456789abcdef\r\n"
      "Content-Transfer-Encoding: 8bit\r\n\r\n"
      "--0123456789abcdef0123456789abcdef\r\n"
      "Content-Disposition: inline\r\n"
    + mimeTestPlainPart;

// Begins with the delimiter line, which also ends the part before it. The file name must be passed
// already encoded.
QByteArray mimeTestAttachmentHead(const QByteArray &encodedFileName, const QByteArray &contentType)
{
    return "--0123456789abcdef0123456789abcdef\r\n"
           "Content-Disposition: attachment; filename=\""
        + encodedFileName + "\"\r\nContent-Type: " + contentType
        + "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
}

} // namespace

TEST(MimeMessageBuilder, BuildsTheGoldenTexts)
{
    // Base64 turns 57 bytes into a full line of 76 characters. The remaining 43 bytes need 15
    // groups of four, which gives the second line of 60.
    QByteArray hundredBytes;
    for (int i = 0; i < 100; ++i) {
        hundredBytes.append(char(i));
    }
    EmailMessage twoAttachments = mimeTestMessage(QStringLiteral("See attached."));
    twoAttachments.addAttachment(
        EmailAttachment("abc", QStringLiteral("a.txt"), QStringLiteral("text/plain")));
    // Placed between two real attachments, to show that a null one is skipped without leaving an
    // empty part or a stray delimiter.
    twoAttachments.addAttachment(EmailAttachment());
    // The length is given because the data contains a zero byte at its start.
    twoAttachments.addAttachment(
        EmailAttachment(QByteArray("\x00\x01\xff", 3), QStringLiteral("b.bin"), QString()));
    // The mail stays multipart even though its one attachment is null: the text part is followed
    // directly by the closing delimiter.
    EmailMessage onlyNull = mimeTestMessage(QStringLiteral("Nothing attached."));
    onlyNull.addAttachment(EmailAttachment());
    EmailMessage hundred = mimeTestMessage(QStringLiteral("Numbers."));
    hundred.addAttachment(EmailAttachment(hundredBytes, QStringLiteral("Ünïcödé"), QStringLiteral("x/y")));

    struct Case
    {
        const char *name;
        EmailMessage message;
        QByteArray expected;
    };
    // Each expected text ends with the line holding a single full stop that ends the data in SMTP.
    // A content line starting with a full stop therefore gets a second one, as ".." becomes "...".
    // Bare line feeds and carriage returns become full line breaks before that, so
    // "one\r.\r\r\ntwo" gives the lines "one", "..", an empty one and "two". The "%1" and "%2" in
    // the first case must come out untouched, which they would not if the text passed through a
    // later QString::arg().
    const std::vector<Case> cases = {
        {"plain text", mimeTestMessage(QStringLiteral("Hi Bob, 100%1 sure %2.")),
            mimeTestHead + mimeTestPlainPart + "Hi Bob, 100%1 sure %2.\r\n.\r\n"},
        {"HTML", mimeTestMessage(QStringLiteral("<p>Hi</p>"), EmailMessage::Html),
            mimeTestHead
                + "Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                  "<p>Hi</p>\r\n.\r\n"},
        {"two recipients",
            mimeTestMessage(QStringLiteral("Hi."), EmailMessage::PlainText,
                {EmailAddress("bob@example.test", "Bob"), EmailAddress("carol@example.test", "Carol")}),
            QByteArray(mimeTestHead)
                    .replace("To: =?UTF-8?B?Qm9i?= <bob@example.test>",
                        "To: =?UTF-8?B?Qm9i?= <bob@example.test>, =?UTF-8?B?Q2Fyb2w=?= <carol@example.test>")
                + mimeTestPlainPart + "Hi.\r\n.\r\n"},
        {"two attachments and a null one", twoAttachments,
            mimeTestMultipartHead + "See attached.\r\n"
                + mimeTestAttachmentHead("=?UTF-8?B?YS50eHQ=?=", "text/plain") + "YWJj\r\n"
                + mimeTestAttachmentHead("=?UTF-8?B?Yi5iaW4=?=", "application/octet-stream")
                + "AAH/\r\n--0123456789abcdef0123456789abcdef--\r\n.\r\n"},
        {"only a null attachment", onlyNull,
            mimeTestMultipartHead + "Nothing attached.\r\n--0123456789abcdef0123456789abcdef--\r\n.\r\n"},
        {"100-byte attachment: lines of 76 and 60", hundred,
            mimeTestMultipartHead + "Numbers.\r\n"
                + mimeTestAttachmentHead("=?UTF-8?B?w5xuw69jw7Zkw6k=?=", "x/y")
                + "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\r\n"
                  "OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiYw==\r\n"
                  "--0123456789abcdef0123456789abcdef--\r\n.\r\n"},
        {"lines starting with a full stop", mimeTestMessage(QStringLiteral(".hidden\r\nnot.\r\n..")),
            mimeTestHead + mimeTestPlainPart + "..hidden\r\nnot.\r\n...\r\n.\r\n"},
        {"empty display name",
            mimeTestMessage(QStringLiteral("Hi."), EmailMessage::PlainText,
                {EmailAddress("bob@example.test", "Bob")}, QString()),
            QByteArray(mimeTestHead)
                    .replace("From: =?UTF-8?B?QWxpY2U=?=",
                        "From: =?UTF-8?B?"
                        "?=")
                + mimeTestPlainPart + "Hi.\r\n.\r\n"},
        {"bare line feeds around a full stop", mimeTestMessage(QStringLiteral("a\n.\nb")),
            mimeTestHead + mimeTestPlainPart + "a\r\n..\r\nb\r\n.\r\n"},
        {"bare carriage returns", mimeTestMessage(QStringLiteral("one\r.\r\r\ntwo\n\r")),
            mimeTestHead + mimeTestPlainPart + "one\r\n..\r\n\r\ntwo\r\n\r\n\r\n.\r\n"},
        {"an end-of-data sequence in the text",
            mimeTestMessage(QStringLiteral("x\r\n.\r\nMAIL FROM: <evil@example.test>")),
            mimeTestHead + mimeTestPlainPart + "x\r\n..\r\nMAIL FROM: <evil@example.test>\r\n.\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as standard strings, which GoogleTest prints as readable text when they differ.
        EXPECT_EQ(MimeMessageBuilder::build(c.message, mimeTestDate(), mimeTestBoundary).toStdString(),
            c.expected.toStdString());
    }
}

TEST(MimeMessageBuilder, BoundariesAreFreshHexadecimalUuids)
{
    const QString first = MimeMessageBuilder::newBoundary();
    // A UUID has 128 bits, hence 32 hexadecimal digits once braces and hyphens are left out.
    EXPECT_EQ(first.size(), 32);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch())
        << first.toStdString();
    // Two calls must differ, because a boundary that is reused could turn up in a mail quoted or
    // attached inside another.
    EXPECT_NE(first, MimeMessageBuilder::newBoundary());
}

TEST(MimeMessageBuilder, EncodesHeaderWords)
{
    EXPECT_EQ(encodeHeaderWord(QString()),
        QStringLiteral("=?UTF-8?B?"
                       "?="));
    EXPECT_EQ(encodeHeaderWord(QStringLiteral("Ünïcödé")), QStringLiteral("=?UTF-8?B?w5xuw69jw7Zkw6k=?="));
    // Line breaks stay inside the word: no header can be added through a subject or a name.
    EXPECT_EQ(encodeHeaderWord(QStringLiteral("a\r\nBcc: x")), QStringLiteral("=?UTF-8?B?YQ0KQmNjOiB4?="));
    // Long text stays one encoded word on one line: the end mark occurs once and no line break is
    // inserted.
    const QString longText(500, QLatin1Char('x'));
    const QString longWord = encodeHeaderWord(longText);
    EXPECT_TRUE(longWord.startsWith(QStringLiteral("=?UTF-8?B?")));
    EXPECT_EQ(longWord.count(QStringLiteral("?=")), 1);
    EXPECT_FALSE(longWord.contains(QLatin1Char('\n')));
}

TEST(MimeMessageBuilder, FormatsDatesInEnglishWithTheirOffset)
{
    const QLocale previousLocale;
    // With a German default locale, names taken from the default would come out in German, so this
    // shows that the format does not depend on it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case
    {
        QDateTime dateTime;
        QString expected;
    };
    // The negative offset with minutes is the delicate one: -(3 * 3600 + 30 * 60) is -12600
    // seconds and must print as -0330, with one sign for hours and minutes together. The others
    // cover a zero offset, which is written as +0000, one of 45 minutes past the hour, and a leap
    // day.
    const std::vector<Case> cases = {
        {mimeTestDate(), "Tue, 5 Mar 2024 09:07:03 +0100"},
        {QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59), QTimeZone(0)), "Sun, 31 Dec 2023 23:59:59 +0000"},
        {QDateTime(QDate(2024, 7, 14), QTime(0, 0, 0), QTimeZone(-(3 * 3600 + 30 * 60))),
            "Sun, 14 Jul 2024 00:00:00 -0330"},
        {QDateTime(QDate(2024, 1, 9), QTime(18, 30, 0), QTimeZone(5 * 3600 + 45 * 60)),
            "Tue, 9 Jan 2024 18:30:00 +0545"},
        {QDateTime(QDate(2024, 2, 29), QTime(12, 0, 0), QTimeZone(-12 * 3600)),
            "Thu, 29 Feb 2024 12:00:00 -1200"},
    };
    for (const Case &c : cases) {
        // A failed expectation lets the test run on, so the locale is still restored below.
        EXPECT_EQ(formatMailDate(c.dateTime), c.expected);
    }
    QLocale::setDefault(previousLocale);
}

TEST(MimeMessageBuilder, LocalTimeCarriesTheLocalOffset)
{
    const QByteArray previousTz = qgetenv("TZ");
    // Kept apart from the value, because an unset variable and an empty one both read as an empty
    // array but have to be restored differently.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    // POSIX form: three and a half hours west of UTC, no summer time.
    qputenv("TZ", "XXX3:30");
    // Makes the C library read TZ again; changing the variable alone need not affect times already
    // set up.
    tzset();
    const QString date = formatMailDate(QDateTime::currentDateTime());
    if (hadTz) {
        qputenv("TZ", previousTz);
    } else {
        qunsetenv("TZ");
    }
    tzset();
    // Checked after the environment has been restored, so a failure here leaves no foreign time
    // zone behind.
    EXPECT_TRUE(date.endsWith(QStringLiteral(" -0330"))) << date.toStdString();
}

TEST(MimeMessageBuilder, QuotedPrintableKeepsLinesShortAndTextExact)
{
    using email_kit_impl::MimeMessageBuilder;
    struct Case
    {
        const char *name;
        QByteArray text;
        QByteArray encoded;
    };
    // White space before a line break is escaped, the tab as =09 and the space as =20, while the
    // space inside the line stays. An encoded line holds at most 76 characters including the "="
    // of a soft break, so 80 letters split into 75 and 5. After 74 letters an escape of three
    // characters would reach 77, so the break comes before it.
    const QList<Case> cases = {
        {"equals sign, non-ASCII and trailing white space", "a=b \xC3\xA9\t\r\nc \r\n",
            "a=3Db =C3=A9=09\r\nc=20\r\n"},
        {"80 letters, one soft break", QByteArray(80, 'x'),
            QByteArray(75, 'x') + "=\r\n" + QByteArray(5, 'x')},
        // An escape is never cut by a soft break.
        {"escape at the edge", QByteArray(74, 'x') + "\xC3\xA9", QByteArray(74, 'x') + "=\r\n=C3=A9"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(MimeMessageBuilder::encodeQuotedPrintable(testCase.text), testCase.encoded);
    }

    // Only a text with a line over 998 octets changes its encoding.
    const EmailMessage shortLines(EmailAddress("a@example.test", "A"), {EmailAddress("b@example.test", "B")},
        "S", QString(998, QLatin1Char('s')), EmailMessage::PlainText);
    // One character over the limit of 998 switches the encoding; the message above sits exactly on
    // it.
    const EmailMessage longLine(EmailAddress("a@example.test", "A"), {EmailAddress("b@example.test", "B")},
        "S", QString(999, QLatin1Char('l')), EmailMessage::PlainText);
    const QDateTime date = QDateTime::currentDateTime();
    const QByteArray shortText = MimeMessageBuilder::build(shortLines, date, "b");
    const QByteArray longText = MimeMessageBuilder::build(longLine, date, "b");
    EXPECT_TRUE(
        shortText.contains("Content-Transfer-Encoding: 8bit\r\n\r\n" + QByteArray(998, 's') + "\r\n"));
    EXPECT_TRUE(longText.contains("Content-Transfer-Encoding: quoted-printable\r\n\r\n"));
    // A run of 76 letters would mean a line without a soft break where one is due, since at most
    // 75 fit before it.
    EXPECT_FALSE(longText.contains(QByteArray(76, 'l')));
}
