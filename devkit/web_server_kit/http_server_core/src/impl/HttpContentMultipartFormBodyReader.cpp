#include "HttpContentMultipartFormBodyReader.h"

#include "HttpContentMultipartFormBodyPartReader.h"

#include <QIODevice>

namespace http_server_core_impl {

HttpContentMultipartFormBodyReader::HttpContentMultipartFormBodyReader(HttpRequestMultipartRawBody *body,
    const HttpServerLimits &limits, qint64 contentLength, HttpBudgetCharge *charge)
    : m_body(body)
    , m_charge(charge)
    , m_limits(limits)
    , m_budget(
          contentLength >= 0 ? qMin(contentLength, limits.maxMultipartBodySize) : limits.maxMultipartBodySize)
    , m_contentLength(contentLength)
{ }

HttpContentMultipartFormBodyReader::~HttpContentMultipartFormBodyReader() = default;

bool HttpContentMultipartFormBodyReader::isFinished() const
{
    if (m_body.isNull()) {
        return true;
    }
    return m_body->isComplete() && (m_contentLength < 0 || m_bytesConsumed == m_contentLength);
}

HttpContentReadResult HttpContentMultipartFormBodyReader::read(QIODevice *device)
{
    if (device == nullptr || !device->isReadable()) {
        return HttpContentReadResult::Malformed;
    }
    if (isFinished()) {
        return HttpContentReadResult::Ok;
    }
    if (m_contentLength > m_limits.maxMultipartBodySize) {
        return HttpContentReadResult::TooLarge;
    }
    if (m_body->isComplete()) {
        return skipEpilogue(device);
    }
    if (!chargeAvailable(device)) {
        return HttpContentReadResult::Unavailable;
    }
    if (!m_partReader) {
        // No preamble: the body opens with the first delimiter line.
        QByteArray line;
        bool complete = false;
        qint64 lineSize = 0;
        const HttpContentReadResult result
            = readLine(device, m_limits.maxHeaderLineSize, &line, &complete, &lineSize);
        if (result != HttpContentReadResult::Ok || !complete) {
            return result;
        }
        if (line + "\r\n" != m_body->boundary().firstDelimiter()) {
            return HttpContentReadResult::Malformed;
        }
        m_bytesConsumed = lineSize;
        if (m_bytesConsumed > m_budget) {
            return HttpContentReadResult::TooLarge;
        }
        m_partReader = std::make_unique<HttpContentMultipartFormBodyPartReader>(m_body->boundary(), m_limits);
        m_partReader->reset(m_budget - m_bytesConsumed);
    }
    while (!m_body->isComplete() && device->bytesAvailable() > 0) {
        const HttpContentReadResult result = m_partReader->read(device);
        if (result != HttpContentReadResult::Ok) {
            return result;
        }
        if (!m_partReader->isFinished()) {
            return HttpContentReadResult::Ok;
        }
        m_bytesConsumed += m_partReader->bytesConsumed();
        m_isClosingLineEndPending = m_partReader->isClosingLineEndPending();
        const MultipartPart part = m_partReader->takePart();
        if (part.failed) {
            return HttpContentReadResult::Malformed;
        }
        m_body->appendPart(part);
        if (!part.last) {
            if (m_body->partCount() >= m_limits.maxMultipartParts) {
                return HttpContentReadResult::TooLarge;
            }
            m_partReader->reset(m_budget - m_bytesConsumed);
        }
    }
    if (m_body->isComplete()) {
        m_partReader.reset();
        return skipEpilogue(device);
    }
    return HttpContentReadResult::Ok;
}

bool HttpContentMultipartFormBodyReader::chargeAvailable(QIODevice *device)
{
    if (m_charge.isNull()) {
        return true;
    }
    // Everything taken so far and everything the device holds now, within the body's bound:
    // the body can take no more from the device before the next call.
    const qint64 taken = m_bytesConsumed + (m_partReader ? m_partReader->bytesConsumed() : 0);
    const qint64 wanted = qMin(m_budget, taken + device->bytesAvailable());
    const qint64 missing = wanted - m_charge->charged();
    return missing <= 0 || m_charge->charge(missing);
}

HttpContentReadResult HttpContentMultipartFormBodyReader::skipEpilogue(QIODevice *device)
{
    if (m_contentLength < 0) {
        return HttpContentReadResult::Ok;
    }
    const qint64 wanted = qMin(m_contentLength - m_bytesConsumed, device->bytesAvailable());
    if (wanted > 0) {
        const qint64 skipped = device->skip(wanted);
        if (skipped < 0) {
            return HttpContentReadResult::Malformed;
        }
        m_bytesConsumed += skipped;
    }
    return HttpContentReadResult::Ok;
}

} // namespace http_server_core_impl
