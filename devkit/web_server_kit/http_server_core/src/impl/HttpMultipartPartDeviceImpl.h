#pragma once

#include "HttpMultipartPartDevice.h"
#include "MultipartPart.h"

namespace http_server_core_impl {

// A file device over one part's temporary file; its copy of the part keeps the file alive.
class HttpMultipartPartDeviceImpl : public HttpMultipartPartDevice
{
    Q_OBJECT

public:
    explicit HttpMultipartPartDeviceImpl(const MultipartPart &part, QObject *parent = nullptr);

    HttpHeaders headers() const override { return m_part.headers; }
    HttpHeaders contentDispositionParameters() const override { return m_part.contentDispositionParameters; }

private:
    MultipartPart m_part;
};

} // namespace http_server_core_impl
