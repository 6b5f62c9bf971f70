#pragma once

#include "HttpResponseAbstractReader.h"

#include <QPointer>

class HttpRequestContext;
class QBuffer;

namespace http_server_core_impl {

class HttpResponsePartitionReader;

// Serves the response head: status line, header fields and the empty line.
class HttpResponseHeadersReader : public HttpResponseAbstractReader
{
    Q_OBJECT

public:
    using HttpResponseAbstractReader::HttpResponseAbstractReader;

    // Lays the head out from the response's status and fields as they stand.
    bool prepare(HttpRequestContext *context);

    void setDevice(QIODevice *device) override;
    qint64 writeTo(QIODevice *out, qint64 maxSize) override;
    bool atEnd() const override;

private:
    QPointer<QIODevice> m_device;
    HttpResponsePartitionReader *m_partition = nullptr;
};

} // namespace http_server_core_impl
