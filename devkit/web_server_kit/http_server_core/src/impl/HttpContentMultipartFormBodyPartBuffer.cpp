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
    const char *data, qint64 size, bool deviceHoldsMore) const
{
    const QByteArray &delimiter = m_boundary.delimiter();
    const qint64 compared = qMin(size, qint64(delimiter.size()));
    if (std::memcmp(data, delimiter.constData(), size_t(compared)) != 0) {
        return DelimiterMatch::Content;
    }
    if (size < delimiter.size()) {
        return DelimiterMatch::Wait;
    }
    // After a whole delimiter only CR LF (another part) or "--" CR LF (the end) may follow.
    const char *tail = data + delimiter.size();
    const qint64 tailSize = size - delimiter.size();
    static const char partEnd[] = "\r\n";
    static const char lastEnd[] = "--\r\n";
    if (tailSize >= 2 && std::memcmp(tail, partEnd, 2) == 0) {
        return DelimiterMatch::PartEnd;
    }
    if (tailSize >= 4 && std::memcmp(tail, lastEnd, 4) == 0) {
        return DelimiterMatch::LastPartEnd;
    }
    if (tailSize < 2 && std::memcmp(tail, partEnd, size_t(tailSize)) == 0) {
        return DelimiterMatch::Wait;
    }
    if (tailSize < 4 && std::memcmp(tail, lastEnd, size_t(tailSize)) == 0) {
        if (tailSize == 2 && !deviceHoldsMore) {
            return DelimiterMatch::LastPartEndWithoutLineEnd;
        }
        return DelimiterMatch::Wait;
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
        const qint64 size = m_window.pending();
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
        if (size < lookahead && m_window.deviceHoldsMore(device)) {
            if (!m_window.refill(device)) {
                return HttpContentReadResult::Malformed;
            }
            continue;
        }
        const DelimiterMatch match = matchDelimiter(data, size, m_window.deviceHoldsMore(device));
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
