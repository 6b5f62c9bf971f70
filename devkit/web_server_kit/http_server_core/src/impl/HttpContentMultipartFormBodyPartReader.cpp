/*
 * Runs a part through two stages, headers and then content, and hands out the result. The stage is
 * told by which helper exists: the headers reader first, then the buffer that replaces it. Bounds
 * and byte counts cover the whole part, so they are converted when passed to the buffer, which
 * counts content only. The caller sets the bound before reading, takes the finished part, and
 * calls reset() before the next one.
 */
#include "HttpContentMultipartFormBodyPartReader.h"

#include "HttpContentHeadersReader.h"
#include "HttpContentMultipartFormBodyPartBuffer.h"

#include <QIODevice>
#include <QTemporaryFile>

namespace http_server_core_impl {

HttpContentMultipartFormBodyPartReader::HttpContentMultipartFormBodyPartReader(
    const MultipartBoundary &boundary, const HttpServerLimits &limits)
    : m_boundary(boundary)
    , m_limits(limits)
{
    reset();
}

HttpContentMultipartFormBodyPartReader::~HttpContentMultipartFormBodyPartReader() = default;

void HttpContentMultipartFormBodyPartReader::reset()
{
    m_buffer.reset();
    m_headers = HttpHeaders();
    m_isFinished = false;
    m_isLastPart = false;
    m_headerBytes = 0;
    // The new headers reader has no byte bound yet, so setBound() must run again before the next
    // read.
    m_headersReader = std::make_unique<HttpContentHeadersReader>(
        m_limits.maxHeaderLineSize, m_limits.maxHeaderBlockSize, m_limits.maxHeaderFields);
}

void HttpContentMultipartFormBodyPartReader::setBound(qint64 bound, BodyEnd end)
{
    m_bound = bound;
    m_end = end;
    if (m_headersReader) {
        m_headersReader->setByteBound(bound);
    } else if (m_buffer) {
        // The buffer counts from the first content byte: with a bound of 1000 and 120 header bytes
        // it may take 880.
        m_buffer->setBound(bound - m_headerBytes, end);
    }
}

qint64 HttpContentMultipartFormBodyPartReader::bytesConsumed() const
{
    if (m_headersReader) {
        return m_headersReader->bytesRead();
    }
    return m_headerBytes + (m_buffer ? m_buffer->bytesConsumed() : 0);
}

bool HttpContentMultipartFormBodyPartReader::hasRunPastBound() const
{
    if (m_headersReader) {
        return m_headersReader->hasRunPastBound();
    }
    return m_buffer && m_buffer->hasRunPastBound();
}

HttpContentReadResult HttpContentMultipartFormBodyPartReader::read(QIODevice *device)
{
    if (device == nullptr || !device->isReadable()) {
        return HttpContentReadResult::Malformed;
    }
    if (m_isFinished) {
        return HttpContentReadResult::Ok;
    }
    if (m_headersReader) {
        const HttpContentReadResult result = m_headersReader->read(device);
        if (result != HttpContentReadResult::Ok) {
            return result;
        }
        if (!m_headersReader->isFinished()) {
            return HttpContentReadResult::Ok;
        }
        // The fields and the size are copied out first, because the next step destroys the reader
        // that holds them.
        m_headers = m_headersReader->headers();
        m_headerBytes = m_headersReader->bytesRead();
        m_headersReader.reset();
        m_buffer = std::make_unique<HttpContentMultipartFormBodyPartBuffer>(
            m_boundary, m_limits.temporaryFolder, m_bound - m_headerBytes);
        // The constructor takes no end kind and starts with Limit; without this call a declared
        // end would be missed in the read that creates the buffer.
        m_buffer->setBound(m_bound - m_headerBytes, m_end);
    }
    // Reached in the same call that finished the headers, so content already in the device does
    // not wait for more data to arrive.
    const HttpContentReadResult result = m_buffer->read(device);
    if (result != HttpContentReadResult::Ok) {
        return result;
    }
    if (m_buffer->isFinished()) {
        m_isFinished = true;
        m_isLastPart = m_buffer->isLastPart();
    }
    return HttpContentReadResult::Ok;
}

MultipartPart HttpContentMultipartFormBodyPartReader::takePart()
{
    MultipartPart part;
    // Must be called before reset(), which clears the finished flag and destroys the buffer with
    // its file.
    if (!m_isFinished || !m_buffer) {
        return part;
    }
    std::unique_ptr<QTemporaryFile> file = m_buffer->takeTemporaryFile();
    if (!file || !file->isOpen()) {
        return part;
    }
    part.failed = false;
    part.last = m_isLastPart;
    part.headers = m_headers;
    part.contentDispositionParameters = parseContentDisposition(m_headers);
    // release() gives up the unique pointer's ownership, so the shared pointer alone deletes the
    // file, when its last copy goes.
    part.file = QSharedPointer<QTemporaryFile>(file.release());
    return part;
}

HttpHeaders HttpContentMultipartFormBodyPartReader::parseContentDisposition(const HttpHeaders &headers)
{
    HttpHeaders parameters;
    // For form-data; name="a" the first piece has no "=" and is skipped, and the second yields the
    // parameter name with the value a, its quotes removed.
    const QStringList pieces = headers.contentDisposition().split(QLatin1Char(';'));
    for (const QString &piece : pieces) {
        const QStringList texts = piece.split(QLatin1Char('='));
        if (texts.size() != 2) {
            continue;
        }
        const QString name = texts.at(0).trimmed();
        if (name.isEmpty()) {
            continue;
        }
        QString value = texts.at(1).trimmed();
        value.remove(QLatin1Char('"'));
        parameters.addHeader(name, value);
    }
    return parameters;
}

} // namespace http_server_core_impl
