/*
 * Composes the bytes that follow DATA. build joins the headers, the text part and the attachments
 * in one QString and converts it to UTF-8 at the end. The order of steps matters: line ends are
 * normalized before lines are measured or encoded, and dots are stuffed after all parts are
 * joined, since a soft line break from the quoted-printable encoding can move a dot to the start
 * of a line.
 */
#include "impl/MimeMessageBuilder.h"

#include "impl/MailHeaderFormat.h"

#include <QStringList>
#include <QUuid>

namespace email_kit_impl {

namespace {

// A multiple of four, so that full lines hold whole Base64 groups: 76 characters carry 57 bytes.
constexpr qsizetype MimeBase64LineLength = 76;
// The longest line that SMTP allows, without its CR LF (RFC 5321, section 4.5.3.1.6).
constexpr qsizetype MaxLineOctets = 998;

// The display name is encoded but the address goes in raw between the angle brackets, so it must
// have passed MailMessageChecker before.
QString mimeMailbox(const EmailAddress &address)
{
    return encodeHeaderWord(address.displayName()) + QStringLiteral(" <") + address.address()
        + QLatin1Char('>');
}

} // namespace

QString MimeMessageBuilder::newBoundary()
{
    // The UUID's 16 bytes become two digits each, without braces or hyphens, so the boundary needs
    // no quotes in the header.
    return QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex());
}

QByteArray MimeMessageBuilder::build(
    const EmailMessage &message, const QDateTime &date, const QString &boundary)
{
    // Values are joined, never substituted into templates, so a "%1" in a subject or a text
    // stays as it is.
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    text += QStringLiteral("From: ") + mimeMailbox(message.from()) + crlf;
    QStringList recipients;
    for (const EmailAddress &recipient : message.to()) {
        recipients.append(mimeMailbox(recipient));
    }
    text += QStringLiteral("To: ") + recipients.join(QStringLiteral(", ")) + crlf;
    text += QStringLiteral("Date: ") + formatMailDate(date) + crlf;
    text += QStringLiteral("Subject: ") + encodeHeaderWord(message.subject()) + crlf;
    text += QStringLiteral("MIME-Version: 1.0\r\n");

    // A message whose attachments are all null still becomes multipart, with the text as its one
    // part.
    const bool isMultipart = !message.attachments().isEmpty();
    if (isMultipart) {
        text += QStringLiteral("Content-Type: multipart/mixed; boundary=") + boundary + crlf;
        text += QStringLiteral("Content-Transfer-Encoding: 8bit\r\n\r\n");
        text += QStringLiteral("--") + boundary + crlf;
        text += QStringLiteral("Content-Disposition: inline\r\n");
    }
    // Without attachments these lines close the message's own headers; with them they belong to
    // the first part, whose boundary line was written above.
    text += QStringLiteral("Content-Type: ")
        + (message.textFormat() == EmailMessage::Html ? QStringLiteral("text/html")
                                                      : QStringLiteral("text/plain"))
        + QStringLiteral("; charset=UTF-8\r\n");
    // longestLineSize and encodeQuotedPrintable take only CR LF as a line end; without this step a
    // text with bare LFs would be measured as one long line.
    const QString body = normalizeLineEnds(message.text());
    const QByteArray bodyBytes = body.toUtf8();
    // The limit is in octets, not characters: a line of 600 "é" is 1200 octets in UTF-8 and goes
    // quoted-printable, while 600 ASCII letters stay 8bit.
    if (longestLineSize(bodyBytes) > MaxLineOctets) {
        // Strict relays refuse longer lines: the text goes quoted-printable instead.
        text += QStringLiteral("Content-Transfer-Encoding: quoted-printable\r\n\r\n");
        // The encoded text is pure ASCII, so fromLatin1 and the final toUtf8 leave its bytes as
        // they are.
        text += QString::fromLatin1(encodeQuotedPrintable(bodyBytes)) + crlf;
    } else {
        text += QStringLiteral("Content-Transfer-Encoding: 8bit\r\n\r\n");
        // The added CR LF puts the next boundary, or the final dot, at the start of a line even
        // when the text has no line end of its own.
        text += body + crlf;
    }

    for (const EmailAttachment &attachment : message.attachments()) {
        if (attachment.isNull()) {
            continue;
        }
        text += QStringLiteral("--") + boundary + crlf;
        text += QStringLiteral("Content-Disposition: attachment; filename=\"")
            + encodeHeaderWord(attachment.fileName()) + QStringLiteral("\"\r\n");
        text += QStringLiteral("Content-Type: ") + attachment.contentType() + crlf;
        text += QStringLiteral("Content-Transfer-Encoding: base64\r\n\r\n");
        const QString base64 = QString::fromLatin1(attachment.data().toBase64());
        // 200 Base64 characters give lines of 76, 76 and 48, as mid stops at the end of the
        // string. Empty data writes no line.
        for (qsizetype offset = 0; offset < base64.size(); offset += MimeBase64LineLength) {
            text += base64.mid(offset, MimeBase64LineLength) + crlf;
        }
    }
    if (isMultipart) {
        text += QStringLiteral("--") + boundary + QStringLiteral("--\r\n");
    }
    // The end-of-data dot is added after stuffing, which would otherwise double it. What precedes
    // it ends with CR LF in each branch, so it stands alone on its line.
    return (stuffDots(text) + QStringLiteral(".\r\n")).toUtf8();
}

qsizetype MimeMessageBuilder::longestLineSize(const QByteArray &text)
{
    qsizetype longest = 0;
    qsizetype start = 0;
    // Equality lets an empty last line be measured. For "ab", CR LF, "cde" the lines span 0 to 2
    // and 4 to 7, so the result is 3; start then becomes 9, past the size of 7, and the loop ends.
    while (start <= text.size()) {
        qsizetype end = text.indexOf("\r\n", start);
        if (end < 0) {
            end = text.size();
        }
        longest = qMax(longest, end - start);
        start = end + 2;
    }
    return longest;
}

QByteArray MimeMessageBuilder::encodeQuotedPrintable(const QByteArray &text)
{
    // RFC 2045, section 6.7: encoded lines of at most 76 characters, soft breaks as "=" at
    // the end of a line, white space at the end of a line encoded.
    constexpr qsizetype MaxEncodedLine = 76;
    static constexpr char Hex[] = "0123456789ABCDEF";
    QByteArray result;
    result.reserve(text.size() + text.size() / 4);
    qsizetype lineLength = 0;
    // A piece is one literal character or one whole "=XX", so a soft break cannot split an escape.
    // A line takes up to 75 characters, and the "=" of the break makes 76.
    const auto append = [&result, &lineLength](const QByteArray &piece) {
        // One more character must fit for the soft break's "=".
        if (lineLength + piece.size() > MaxEncodedLine - 1) {
            result.append("=\r\n");
            lineLength = 0;
        }
        result.append(piece);
        lineLength += piece.size();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto octet = quint8(text.at(i));
        if (octet == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') {
            result.append("\r\n");
            lineLength = 0;
            ++i;
            continue;
        }
        // White space counts as being at a line end before CR LF and at the end of the text, so "a
        // " at the end of a line becomes "a=20".
        const bool isLineEnd = i + 1 == text.size()
            || (text.at(i + 1) == '\r' && i + 2 < text.size() && text.at(i + 2) == '\n');
        const bool isWhiteSpace = octet == ' ' || octet == '\t';
        const bool isLiteral = (octet >= 33 && octet <= 126 && octet != '=') || (isWhiteSpace && !isLineEnd);
        if (isLiteral) {
            append(QByteArray(1, char(octet)));
        } else {
            // High half first: "é" is the octets C3 A9 and becomes "=C3=A9", and "=" itself
            // becomes "=3D". The array has no terminating zero, hence the explicit length of 3.
            const char encoded[] = {'=', Hex[octet >> 4], Hex[octet & 0x0F]};
            append(QByteArray(encoded, 3));
        }
    }
    return result;
}

QString MimeMessageBuilder::normalizeLineEnds(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text.at(i);
        // A CR swallows the LF after it, so CR LF stays one line end. LF followed by CR is two.
        if (character == QLatin1Char('\r')) {
            result += QStringLiteral("\r\n");
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                ++i;
            }
        } else if (character == QLatin1Char('\n')) {
            result += QStringLiteral("\r\n");
        } else {
            result += character;
        }
    }
    return result;
}

QString MimeMessageBuilder::stuffDots(const QString &text)
{
    QString result = text;
    // One dot is added per line, so a line of ".." becomes "...". The first line has no CR LF
    // before it and needs the separate test below.
    result.replace(QStringLiteral("\r\n."), QStringLiteral("\r\n.."));
    if (result.startsWith(QLatin1Char('.'))) {
        result.prepend(QLatin1Char('.'));
    }
    return result;
}

} // namespace email_kit_impl
