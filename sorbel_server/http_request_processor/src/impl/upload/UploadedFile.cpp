/*
 * Turns the parts of a multipart request body into records of uploaded files.
 * collectUploadedFiles() walks the parts by index, tells files from other fields with
 * partFileName(), and hands each file to prepareUploadedFile(), which checks its content and reads
 * its declared checksum. Failures travel back through the caller's JsonResponse.
 */
#include "impl/upload/UploadedFile.h"

#include "HttpMultipartPartDevice.h"
#include "HttpRequestBody.h"
#include "impl/JsonResponse.h"

#include <QRegularExpression>

namespace http_request_processor_impl {

UploadedFileList collectUploadedFiles(HttpRequestBody *body, JsonResponse *error)
{
    UploadedFileList files;
    if (body == nullptr)
        return files;
    // The number of parts is not asked for: the first index that yields no part ends the loop.
    for (int index = 0;; ++index) {
        QSharedPointer<HttpMultipartPartDevice> device(body->part(index).release());
        if (device.isNull())
            break;
        if (partFileName(device.get()).isEmpty())
            continue;
        const UploadedFile file = prepareUploadedFile(device, error);
        // The error is tested, not the file's own flag, so an error that is not OK on entry ends
        // the collection at the first file.
        if (!error->isOk())
            return {};
        files.append(file);
    }
    return files;
}

UploadedFile prepareUploadedFile(const QSharedPointer<HttpMultipartPartDevice> &device, JsonResponse *error)
{
    UploadedFile file;
    file.m_fileName = device.isNull() ? QString() : partFileName(device.get());
    if (file.m_fileName.isEmpty()) {
        *error = JsonResponse::badRequest(QStringLiteral("Attachment file name required"));
        file.m_isFailed = true;
        return file;
    }
    if (!device->exists()) {
        *error = JsonResponse::internalServerError(QStringLiteral("Failed to open HttpMultipartPartDevice"));
        file.m_isFailed = true;
        return file;
    }
    // Characters that are not hexadecimal digits are skipped by the decoding.
    file.m_declaredSha1
        = QByteArray::fromHex(device->headers().header(QStringLiteral("Content-SHA1")).toLatin1());
    file.m_device = device;
    return file;
}

QString partFileName(HttpMultipartPartDevice *device)
{
    // Group 1 is a quoted name, which may hold spaces and semicolons; group 2 is a bare one, which
    // ends at either. So filename="a b.txt" gives a b.txt, while filename=a b.txt gives a.
    static const QRegularExpression fileNamePattern(
        QStringLiteral("filename\\s*=\\s*(?:\"([^\"]*)\"|([^;\\s]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match
        = fileNamePattern.match(device->headers().header(QStringLiteral("Content-Disposition")));
    if (!match.hasMatch())
        return QString();
    const QString quoted = match.captured(1);
    return quoted.isEmpty() ? match.captured(2) : quoted;
}

} // namespace http_request_processor_impl
