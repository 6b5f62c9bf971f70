/*
 * Builds the response headers for an attachment download from its file name and size alone; the
 * content is not inspected. setTo derives the MIME type from the name, lets isActiveContent judge
 * both, and uses that verdict for the disposition and the sandbox policy.
 */
#include "impl/handlers/AttachmentDownloadHeaders.h"

#include "HttpHeaders.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QStringList>

namespace http_request_processor_impl {

QMimeType AttachmentDownloadHeaders::mimeTypeForFileName(const QString &fileName)
{
    const QMimeDatabase database;
    return database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
}

bool AttachmentDownloadHeaders::isActiveContent(const QString &fileName, const QMimeType &mimeType)
{
    static const QStringList activeExtensions = {"html", "htm", "xhtml", "svg", "xml", "js", "mjs"};
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Only the part after the last dot counts, in any case: "page.HTML" is active, "a.html.txt" is
    // not active by this test.
    if (dot >= 0 && activeExtensions.contains(fileName.mid(dot + 1), Qt::CaseInsensitive))
        return true;
    static const QStringList activeTypes
        = {"text/html", "application/xhtml+xml", "image/svg+xml", "application/xml", "text/xml",
            "application/javascript", "text/javascript", "application/ecmascript", "text/ecmascript"};
    for (const QString &type : activeTypes) {
        // inherits also accepts types derived from a listed one, which a comparison of names would
        // miss.
        if (mimeType.inherits(type))
            return true;
    }
    const QString name = mimeType.name();
    return name.endsWith(QStringLiteral("+xml")) || name.endsWith(QStringLiteral("script"));
}

QString AttachmentDownloadHeaders::contentDisposition(const QString &dispositionType, const QString &fileName)
{
    QString plainName;
    plainName.reserve(fileName.size());
    for (const QChar character : fileName) {
        const char16_t code = character.unicode();
        // A quote or backslash could end or alter the quoted string, and CR or LF could end the
        // header line, so these are dropped.
        if (code < 0x20 || code == 0x7F || code == u'"' || code == u'\\')
            continue;
        plainName += code < 0x7F ? character : QLatin1Char('_');
    }
    // RFC 8187 attr-char: letters, digits and !#$&+-.^_`|~ stay; every other byte is encoded.
    const QByteArray encodedName = fileName.toUtf8().toPercentEncoding("!#$&+^`|");
    // "é.txt" sent inline gives: inline; filename="_.txt"; filename*=UTF-8''%C3%A9.txt.
    return dispositionType + QStringLiteral("; filename=\"") + plainName
        + QStringLiteral("\"; filename*=UTF-8''") + QString::fromLatin1(encodedName);
}

void AttachmentDownloadHeaders::setTo(HttpHeaders *headers, const QString &fileName, qint64 fileSize)
{
    const QMimeType mimeType = mimeTypeForFileName(fileName);
    const bool isActive = isActiveContent(fileName, mimeType);
    headers->setHeader(QStringLiteral("Content-Length"), QString::number(fileSize));
    headers->setHeader(QStringLiteral("Content-Type"), mimeType.name());
    headers->setHeader(QStringLiteral("Content-Disposition"),
        contentDisposition(isActive ? QStringLiteral("attachment") : QStringLiteral("inline"), fileName));
    headers->setHeader(QStringLiteral("Cache-Control"), QStringLiteral("private, max-age=86400"));
    headers->setHeader(QStringLiteral("X-Content-Type-Options"), QStringLiteral("nosniff"));
    // The other branch removes a policy set earlier on the same headers, so it does not apply to
    // inline files.
    if (isActive)
        headers->setHeader(QStringLiteral("Content-Security-Policy"), QStringLiteral("sandbox"));
    else
        headers->removeHeader(QStringLiteral("Content-Security-Policy"));
}

} // namespace http_request_processor_impl
