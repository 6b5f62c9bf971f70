#include "HttpContentMultipartFormBodyPartBuffer.h"

#include <QIODevice>
#include <QTemporaryFile>

#include <cstring>

namespace http_server_core_impl {

HttpContentMultipartFormBodyPartBuffer::HttpContentMultipartFormBodyPartBuffer(
    const MultipartBoundary &boundary, const QString &temporaryFolder, qint64 budget)
    : m_boundary(boundary)
    , m_budget(budget)
    , m_writer(temporaryFolder)
{ }

std::unique_ptr<QTemporaryFile> HttpContentMultipartFormBodyPartBuffer::takeTemporaryFile()
{
    return m_writer.takeFile();
}

HttpContentReadResult HttpContentMultipartFormBodyPartBuffer::take(qint64 size)
{
    if (m_bytesConsumed + size > m_budget) {
        return HttpContentReadResult::TooLarge;
    }
    m_bytesConsumed += size;
    m_window.consume(size);
    return HttpContentReadResult::Ok;
}

HttpContentMultipartFormBodyPartBuffer::DelimiterMatch HttpContentMultipartFormBodyPartBuffer::matchDelimiter(
    const char *data, qint64 size, bool isAtBodyEnd) const
{
    // More bytes may settle what is at hand, unless none can belong to the body any more:
    // the body then ran out inside its delimiter.
    const DelimiterMatch wait = isAtBodyEnd ? DelimiterMatch::BodyEnded : DelimiterMatch::Wait;
    const QByteArray &delimiter = m_boundary.delimiter();
    const qint64 compared = qMin(size, qint64(delimiter.size()));
    if (std::memcmp(data, delimiter.constData(), size_t(compared)) != 0) {
        return DelimiterMatch::Content;
    }
    if (size < delimiter.size()) {
        return wait;
    }
    // After a whole delimiter only CR LF (another part) or "--" (the end) may follow. The
    // close delimiter ends the body with or without its CR LF, however the bytes were cut: a
    // CR LF after it is taken along when it is there, and is otherwise the epilogue's (within
    // a declared length) or skipped before the next request.
    const char *tail = data + delimiter.size();
    const qint64 tailSize = size - delimiter.size();
    if (tailSize < 2) {
        return tailSize == 1 && tail[0] != '\r' && tail[0] != '-' ? DelimiterMatch::Malformed : wait;
    }
    if (tail[0] == '\r' && tail[1] == '\n') {
        return DelimiterMatch::PartEnd;
    }
    if (tail[0] == '-' && tail[1] == '-') {
        if (tailSize >= 4 && tail[2] == '\r' && tail[3] == '\n') {
            return DelimiterMatch::LastPartEnd;
        }
        return DelimiterMatch::LastPartEndWithoutLineEnd;
    }
    return DelimiterMatch::Malformed;
}

HttpContentReadResult HttpContentMultipartFormBodyPartBuffer::read(QIODevice *device)
{
    if (device == nullptr || !device->isReadable()) {
        return HttpContentReadResult::Malformed;
    }
    if (m_isFinished) {
        return HttpContentReadResult::Ok;
    }
    const qint64 lookahead = m_boundary.closingDelimiter().size();
    while (true) {
        if (m_window.pending() == 0) {
            if (!m_window.refill(device)) {
                return HttpContentReadResult::Malformed;
            }
            if (m_window.pending() == 0) {
                return HttpContentReadResult::Ok;
            }
        }
        const char *data = m_window.data();
        // Bytes past what the body may still take are not the body's: the verdict is made on
        // the body's bytes alone.
        const qint64 remaining = m_budget - m_bytesConsumed;
        const bool isAtBodyEnd = m_window.pending() >= remaining;
        const qint64 size = qMin(m_window.pending(), remaining);
        if (size <= 0) {
            return HttpContentReadResult::TooLarge;
        }
        const char *cr = static_cast<const char *>(std::memchr(data, '\r', size_t(size)));
        const qint64 run = cr == nullptr ? size : cr - data;
        if (run > 0) {
            const HttpContentReadResult result = take(run);
            if (result != HttpContentReadResult::Ok) {
                return result;
            }
            if (!m_writer.put(data, run)) {
                return HttpContentReadResult::Malformed;
            }
            continue;
        }
        // At a CR: make sure the window holds the longest delimiter, or all the device has.
        if (size < lookahead && !isAtBodyEnd && m_window.deviceHoldsMore(device)) {
            if (!m_window.refill(device)) {
                return HttpContentReadResult::Malformed;
            }
            continue;
        }
        const DelimiterMatch match = matchDelimiter(data, size, isAtBodyEnd);
        if (match == DelimiterMatch::Content) {
            const HttpContentReadResult result = take(1);
            if (result != HttpContentReadResult::Ok) {
                return result;
            }
            if (!m_writer.put(data, 1)) {
                return HttpContentReadResult::Malformed;
            }
            continue;
        }
        if (match == DelimiterMatch::Wait) {
            return m_window.commit(device) ? HttpContentReadResult::Ok : HttpContentReadResult::Malformed;
        }
        if (match == DelimiterMatch::Malformed) {
            return HttpContentReadResult::Malformed;
        }
        if (match == DelimiterMatch::BodyEnded) {
            return HttpContentReadResult::TooLarge;
        }
        qint64 length = m_boundary.partDelimiter().size();
        if (match == DelimiterMatch::LastPartEnd) {
            length = m_boundary.closingDelimiter().size();
        } else if (match == DelimiterMatch::LastPartEndWithoutLineEnd) {
            length = m_boundary.closingDelimiter().size() - 2;
        }
        const HttpContentReadResult result = take(length);
        if (result != HttpContentReadResult::Ok) {
            return result;
        }
        if (!m_window.commit(device)) {
            return HttpContentReadResult::Malformed;
        }
        m_isFinished = true;
        m_isLastPart = match != DelimiterMatch::PartEnd;
        m_isClosingLineEndPending = match == DelimiterMatch::LastPartEndWithoutLineEnd;
        return HttpContentReadResult::Ok;
    }
}

} // namespace http_server_core_impl
