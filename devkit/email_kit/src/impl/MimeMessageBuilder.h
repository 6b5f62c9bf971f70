#pragma once

#include "EmailMessage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace email_kit_impl {

// The text of one message as it goes after DATA: headers, the text part and, when the
// message has attachments, a multipart/mixed body with one Base64 part per attachment;
// dot-stuffed and ended with the end-of-data line. The text part goes as 8bit unless one of
// its lines is longer than SMTP allows; then it goes quoted-printable.
class MimeMessageBuilder
{
public:
    // The boundary is used only when the attachment list is not empty (null attachments
    // count, though they are left out).
    static QByteArray build(const EmailMessage &message, const QDateTime &date, const QString &boundary);
    // 32 lower-case hexadecimal digits of a new random UUID.
    static QString newBoundary();

    // Quoted-printable (RFC 2045, section 6.7) of text whose line ends are CR LF, kept as
    // hard line breaks.
    static QByteArray encodeQuotedPrintable(const QByteArray &text);

private:
    // The octets of the longest line, without its CR LF.
    static qsizetype longestLineSize(const QByteArray &text);
    // Bare CR and bare LF become CR LF: a body can then hold no line end that a lenient
    // server would read differently from a strict one, and so no end of data.
    static QString normalizeLineEnds(const QString &text);
    // Every line that begins with "." gets one more (RFC 5321, section 4.5.2).
    static QString stuffDots(const QString &text);
};

} // namespace email_kit_impl
