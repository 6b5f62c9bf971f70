#pragma once

#include "HttpContentAbstractReader.h"
#include "HttpHeaders.h"

namespace http_server_core_impl {

// Reads a header block up to its empty line: a request's, or one multipart part's.
class HttpContentHeadersReader : public HttpContentAbstractReader
{
public:
    HttpContentHeadersReader(qint64 maxLineSize, qint64 maxBlockSize, int maxFieldCount);

    HttpContentReaderType readerType() const override { return HttpContentReaderType::Headers; }
    HttpContentReadResult read(QIODevice *device) override;
    bool isFinished() const override { return m_isFinished; }

    const HttpHeaders &headers() const { return m_headers; }
    // Bytes of the block read so far, line ends included.
    qint64 bytesRead() const { return m_bytesRead; }

private:
    qint64 m_maxLineSize;
    qint64 m_maxBlockSize;
    int m_maxFieldCount;
    bool m_isFinished = false;
    HttpHeaders m_headers;
    qint64 m_bytesRead = 0;
};

} // namespace http_server_core_impl
