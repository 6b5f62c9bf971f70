#pragma once

#include "HttpHeaders.h"

#include <QSharedPointer>
#include <QTemporaryFile>

namespace http_server_core_impl {

// One parsed part of a multipart body. A failed part has failed and last set and nothing
// else. The temporary file holding the content is shared by the body and every device made
// from it, and leaves the disk with the last of them.
struct MultipartPart
{
    bool failed = true;
    bool last = true;
    HttpHeaders headers;
    HttpHeaders contentDispositionParameters;
    QSharedPointer<QTemporaryFile> file;
};

} // namespace http_server_core_impl
