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

    // The bytes the block may take from the device at most, past which no line is read (the
    // end of the body that holds a multipart part's headers); none by default.
    void setByteBound(qint64 bound) { m_byteBound = bound; }
    // A line did not end within the byte bound: the block runs past it. The read that found
    // it answered TooLarge.
    bool hasRunPastBound() const { return m_hasRunPastBound; }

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
    qint64 m_byteBound = -1;
    bool m_hasRunPastBound = false;
};

} // namespace http_server_core_impl
