#pragma once

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>

class HttpMultipartPartDevice;
class HttpRequestBody;
class JsonResponse;

namespace http_request_processor_impl {

// One file part of a multipart upload, ready to become an attachment. The device keeps the
// part's temporary file alive.
class UploadedFile
{
public:
    bool m_isFailed = false;
    QString m_fileName;
    // The bytes of the part's hexadecimal "Content-SHA1" header; empty when none was declared.
    QByteArray m_declaredSha1;
    QSharedPointer<HttpMultipartPartDevice> m_device;
};

using UploadedFileList = QList<UploadedFile>;

// The file parts of a complete multipart body, in part order; parts without a file name (form
// fields, the JSON text of a share) are skipped. The caller passes an OK error and checks it
// afterwards: on a failure it tells why and the list is empty.
UploadedFileList collectUploadedFiles(HttpRequestBody *body, JsonResponse *error);
// A failed file, with the error set, when the part has no file name or no content file.
UploadedFile prepareUploadedFile(const QSharedPointer<HttpMultipartPartDevice> &device, JsonResponse *error);
// The "filename" parameter of the part's "Content-Disposition" header; empty when none.
QString partFileName(HttpMultipartPartDevice *device);

} // namespace http_request_processor_impl
