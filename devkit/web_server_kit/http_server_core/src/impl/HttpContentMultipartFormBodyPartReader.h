#pragma once

#include "HttpContentAbstractBodyReader.h"
#include "HttpServerLimits.h"
#include "MultipartBoundary.h"
#include "MultipartPart.h"

#include <memory>

namespace http_server_core_impl {

class HttpContentHeadersReader;
class HttpContentMultipartFormBodyPartBuffer;

// Reads one part of a multipart body: its header block, then its content.
class HttpContentMultipartFormBodyPartReader : public HttpContentAbstractBodyReader
{
public:
    HttpContentMultipartFormBodyPartReader(const MultipartBoundary &boundary, const HttpServerLimits &limits);
    ~HttpContentMultipartFormBodyPartReader() override;

    // Starts a new part.
    void reset();
    // The bytes the current part may take from the body at most (its headers, content and
    // delimiter), and what ends them there. Set before every read.
    void setBound(qint64 bound, BodyEnd end);

    HttpContentReadResult read(QIODevice *device) override;
    bool isFinished() const override { return m_isFinished; }

    // Bytes of the current part taken from the device so far.
    qint64 bytesConsumed() const;
    // The part needs bytes past its bound; the read that found it answered TooLarge.
    bool hasRunPastBound() const;
    // The finished part with its file; a failed part in every other case.
    MultipartPart takePart();

    static HttpHeaders parseContentDisposition(const HttpHeaders &headers);

private:
    MultipartBoundary m_boundary;
    HttpServerLimits m_limits;
    qint64 m_bound = 0;
    BodyEnd m_end = BodyEnd::Limit;
    HttpHeaders m_headers;
    bool m_isFinished = false;
    bool m_isLastPart = false;
    qint64 m_headerBytes = 0;
    std::unique_ptr<HttpContentHeadersReader> m_headersReader;
    std::unique_ptr<HttpContentMultipartFormBodyPartBuffer> m_buffer;
};

} // namespace http_server_core_impl
