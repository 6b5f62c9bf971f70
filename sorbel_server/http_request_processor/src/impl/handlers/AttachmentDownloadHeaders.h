#pragma once

#include <QString>

class HttpHeaders;
class QMimeType;

namespace http_request_processor_impl {

// The header fields of a file download. Names and contents come from any member and are
// served from the origin of the REST API and its cookie, so no name may write a header and no
// content may run there as a page: content a browser would run goes out as a download in a
// sandbox, and nothing is sniffed.
class AttachmentDownloadHeaders
{
public:
    // The MIME type for the name, judged by its extension only; the database's default type
    // for unknown extensions.
    static QMimeType mimeTypeForFileName(const QString &fileName);
    // Whether a browser would run or render the content as a document of the origin: HTML,
    // XHTML, SVG, XML and scripts, by extension or by MIME type.
    static bool isActiveContent(const QString &fileName, const QMimeType &mimeType);
    // "inline" or "attachment", "; filename=" and the name in ASCII between double quotes
    // without control characters, '"' and '\' (other characters become '_'), then
    // "; filename*=UTF-8''" and the whole name percent-encoded.
    static QString contentDisposition(const QString &dispositionType, const QString &fileName);
    // Sets Content-Length, Content-Type, Content-Disposition, Cache-Control and
    // X-Content-Type-Options, and Content-Security-Policy for active content.
    static void setTo(HttpHeaders *headers, const QString &fileName, qint64 fileSize);
};

} // namespace http_request_processor_impl
