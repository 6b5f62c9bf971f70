#include "impl/MimeMessageBuilder.h"

#include "impl/MailHeaderFormat.h"

#include <QStringList>
#include <QUuid>

namespace email_kit_impl {

namespace {

constexpr qsizetype MimeBase64LineLength = 76;

QString mimeMailbox(const EmailAddress &address)
{
    return encodeHeaderWord(address.displayName()) + QStringLiteral(" <") + address.address()
        + QLatin1Char('>');
}

} // namespace

QString MimeMessageBuilder::newBoundary()
{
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

    const bool isMultipart = !message.attachments().isEmpty();
    if (isMultipart) {
        text += QStringLiteral("Content-Type: multipart/mixed; boundary=") + boundary + crlf;
        text += QStringLiteral("Content-Transfer-Encoding: 8bit\r\n\r\n");
        text += QStringLiteral("--") + boundary + crlf;
        text += QStringLiteral("Content-Disposition: inline\r\n");
    }
    text += QStringLiteral("Content-Type: ")
        + (message.textFormat() == EmailMessage::Html ? QStringLiteral("text/html")
                                                      : QStringLiteral("text/plain"))
        + QStringLiteral("; charset=UTF-8\r\n");
    text += QStringLiteral("Content-Transfer-Encoding: 8bit\r\n\r\n");
    text += normalizeLineEnds(message.text()) + crlf;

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
        for (qsizetype offset = 0; offset < base64.size(); offset += MimeBase64LineLength) {
            text += base64.mid(offset, MimeBase64LineLength) + crlf;
        }
    }
    if (isMultipart) {
        text += QStringLiteral("--") + boundary + QStringLiteral("--\r\n");
    }
    return (stuffDots(text) + QStringLiteral(".\r\n")).toUtf8();
}

QString MimeMessageBuilder::normalizeLineEnds(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text.at(i);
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
    result.replace(QStringLiteral("\r\n."), QStringLiteral("\r\n.."));
    if (result.startsWith(QLatin1Char('.'))) {
        result.prepend(QLatin1Char('.'));
    }
    return result;
}

} // namespace email_kit_impl
