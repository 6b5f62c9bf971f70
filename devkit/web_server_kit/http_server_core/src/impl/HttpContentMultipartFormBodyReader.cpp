#include "HttpContentMultipartFormBodyReader.h"

#include "HttpContentMultipartFormBodyPartReader.h"

#include <QIODevice>

namespace http_server_core_impl {

HttpContentMultipartFormBodyReader::HttpContentMultipartFormBodyReader(HttpRequestMultipartRawBody *body,
    const HttpServerLimits &limits, qint64 contentLength, HttpBudgetCharge *charge)
    : m_body(body)
    , m_charge(charge)
    , m_limits(limits)
    , m_contentLength(contentLength)
    , m_sizeBound(
          contentLength >= 0 ? qMin(contentLength, limits.maxMultipartBodySize) : limits.maxMultipartBodySize)
    , m_sizeEnd(contentLength >= 0 && contentLength <= limits.maxMultipartBodySize ? BodyEnd::Declared
                                                                                   : BodyEnd::Limit)
    , m_bound(m_sizeBound)
    , m_end(m_sizeEnd)
{ }

HttpContentMultipartFormBodyReader::~HttpContentMultipartFormBodyReader() = default;

bool HttpContentMultipartFormBodyReader::isFinished() const
{
    if (m_body.isNull()) {
        return true;
    }
    return m_body->isComplete() && (m_contentLength < 0 || m_bytesConsumed == m_contentLength);
}

qint64 HttpContentMultipartFormBodyReader::taken() const
{
    return m_bytesConsumed + (m_partReader ? m_partReader->bytesConsumed() : 0);
}

void HttpContentMultipartFormBodyReader::reserve(QIODevice *device)
{
    m_bound = m_sizeBound;
    m_end = m_sizeEnd;
    m_isBoundByBudget = false;
    if (m_charge.isNull()) {
        return;
    }
    // Whatever follows the body in the device (a pipelined request) is not charged: the body
    // cannot take more than its size bound, and bytes it does not take are given back once it
    // is complete.
    const qint64 wanted = qMin(m_sizeBound, taken() + device->bytesAvailable());
    const qint64 missing = wanted - m_charge->charged();
    if (missing <= 0) {
        return;
    }
    const qint64 granted = qMin(missing, m_charge->available());
    if (granted > 0) {
        m_charge->charge(granted);
    }
    if (granted < missing) {
        // The body may take what was charged and no byte more.
        m_bound = m_charge->charged();
        m_end = BodyEnd::Limit;
        m_isBoundByBudget = true;
    }
}

HttpContentReadResult HttpContentMultipartFormBodyReader::runPastBound() const
{
    if (m_isBoundByBudget) {
        return HttpContentReadResult::Unavailable;
    }
    // A body that ends where its request says, before its closing delimiter, is malformed.
    return m_end == BodyEnd::Declared ? HttpContentReadResult::Malformed : HttpContentReadResult::TooLarge;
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
    reserve(device);
    const HttpContentReadResult result = readBody(device);
    if (result == HttpContentReadResult::Ok && isFinished() && m_charge) {
        // Held on disk from now on: the body's own bytes, nothing reserved beyond them.
        m_charge->settle(m_bytesConsumed);
    }
    return result;
}

HttpContentReadResult HttpContentMultipartFormBodyReader::readBody(QIODevice *device)
{
    if (m_body->isComplete()) {
        return skipEpilogue(device);
    }
    if (!m_partReader) {
        // No preamble: the body opens with the first delimiter line, within the bound.
        const bool isBounded = m_bound < m_limits.maxHeaderLineSize;
        QByteArray line;
        bool complete = false;
        qint64 lineSize = 0;
        const HttpContentReadResult result
            = readLine(device, isBounded ? m_bound : m_limits.maxHeaderLineSize, &line, &complete, &lineSize);
        if (result == HttpContentReadResult::TooLarge && isBounded) {
            return runPastBound();
        }
        if (result != HttpContentReadResult::Ok || !complete) {
            return result;
        }
        if (line + "\r\n" != m_body->boundary().firstDelimiter()) {
            return HttpContentReadResult::Malformed;
        }
        m_bytesConsumed = lineSize;
        m_partReader = std::make_unique<HttpContentMultipartFormBodyPartReader>(m_body->boundary(), m_limits);
    }
    while (!m_body->isComplete()) {
        // Run also when nothing has arrived: a part that has no byte left within a declared
        // end is decided now, not when the next bytes (not the body's) arrive.
        m_partReader->setBound(m_bound - m_bytesConsumed, m_end);
        const HttpContentReadResult result = m_partReader->read(device);
        if (result == HttpContentReadResult::TooLarge && m_partReader->hasRunPastBound()) {
            return runPastBound();
        }
        if (result != HttpContentReadResult::Ok) {
            return result;
        }
        if (!m_partReader->isFinished()) {
            return HttpContentReadResult::Ok;
        }
        m_bytesConsumed += m_partReader->bytesConsumed();
        const MultipartPart part = m_partReader->takePart();
        if (part.failed) {
            return HttpContentReadResult::Malformed;
        }
        m_body->appendPart(part);
        if (!part.last) {
            if (m_body->partCount() >= m_limits.maxMultipartParts) {
                return HttpContentReadResult::TooLarge;
            }
            m_partReader->reset();
        }
    }
    m_partReader.reset();
    return skipEpilogue(device);
}

HttpContentReadResult HttpContentMultipartFormBodyReader::skipEpilogue(QIODevice *device)
{
    if (m_contentLength < 0) {
        return HttpContentReadResult::Ok;
    }
    // What the device holds of the epilogue now; the rest is taken as it arrives.
    const qint64 skipped = discard(device, m_contentLength - m_bytesConsumed);
    if (skipped < 0) {
        return HttpContentReadResult::Malformed;
    }
    m_bytesConsumed += skipped;
    return HttpContentReadResult::Ok;
}

} // namespace http_server_core_impl
