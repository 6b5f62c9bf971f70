/*
 * Separates a part's content from the delimiter that ends it, while both may arrive in pieces. A
 * read looks at the window's bytes, writes the run before the next CR to the file, then lets
 * matchDelimiter() judge what starts at that CR. Bytes leave the window through take(), which
 * keeps the consumed count in step with the bound. An undecided delimiter stays unconsumed until a
 * later read, and the file can be taken once the part is finished.
 */
#include "HttpContentMultipartFormBodyPartBuffer.h"

#include <QIODevice>
#include <QTemporaryFile>

#include <cstring>

namespace http_server_core_impl {

HttpContentMultipartFormBodyPartBuffer::HttpContentMultipartFormBodyPartBuffer(
    const MultipartBoundary &boundary, const QString &temporaryFolder, qint64 bound)
    : m_boundary(boundary)
    , m_bound(bound)
    , m_writer(temporaryFolder)
{ }

void HttpContentMultipartFormBodyPartBuffer::setBound(qint64 bound, BodyEnd end)
{
    // The consumed count is left as it is, since both are measured from the same first content
    // byte; the bound can therefore move between reads in mid-part.
    m_bound = bound;
    m_end = end;
}

std::unique_ptr<QTemporaryFile> HttpContentMultipartFormBodyPartBuffer::takeTemporaryFile()
{
    return m_writer.takeFile();
}

HttpContentReadResult HttpContentMultipartFormBodyPartBuffer::runPastBound()
{
    // The flag lets the caller tell this TooLarge from one caused by a size limit, and choose its
    // own verdict for it.
    m_hasRunPastBound = true;
    return HttpContentReadResult::TooLarge;
}

HttpContentReadResult HttpContentMultipartFormBodyPartBuffer::take(qint64 size)
{
    // The count and the window must advance together: the remaining allowance is worked out from
    // the one and the next bytes are looked at through the other.
    if (m_bytesConsumed + size > m_bound) {
        return runPastBound();
    }
    m_bytesConsumed += size;
    m_window.consume(size);
    return HttpContentReadResult::Ok;
}

// Expects data to start at a CR with at least one byte. It consumes nothing, so the same bytes can
// be judged again once more have arrived.
HttpContentMultipartFormBodyPartBuffer::DelimiterMatch HttpContentMultipartFormBodyPartBuffer::matchDelimiter(
    const char *data, qint64 size, bool isAtBodyEnd) const
{
    // More bytes may settle what is at hand, unless none can belong to the body any more:
    // the body then ran out inside its delimiter.
    const DelimiterMatch wait = isAtBodyEnd ? DelimiterMatch::BodyEnded : DelimiterMatch::Wait;
    const QByteArray &delimiter = m_boundary.delimiter();
    // Compares only the bytes at hand: a mismatch in a short prefix already proves content, while
    // a matching prefix stays undecided.
    const qint64 compared = qMin(size, qint64(delimiter.size()));
    if (std::memcmp(data, delimiter.constData(), size_t(compared)) != 0) {
        return DelimiterMatch::Content;
    }
    if (size < delimiter.size()) {
        return wait;
    }
    // After a whole delimiter only CR LF (another part) or "--" CR LF (the end) may follow;
    // the closing delimiter may go without its CR LF only where the declared length ends.
    // Any other byte there is malformed, whenever it arrives.
    const char *tail = data + delimiter.size();
    const qint64 tailSize = size - delimiter.size();
    if (tailSize == 0) {
        return wait;
    }
    if (tail[0] != '\r' && tail[0] != '-') {
        return DelimiterMatch::Malformed;
    }
    const bool isLast = tail[0] == '-';
    // The tail must read CR LF (2 bytes) or "--" CR LF (4 bytes). For "-x" the loop fails at index
    // 1 without waiting for the other two bytes.
    const char expected[] = {tail[0], isLast ? '-' : '\n', '\r', '\n'};
    const qint64 tailLength = isLast ? 4 : 2;
    for (qint64 i = 1; i < qMin(tailSize, tailLength); ++i) {
        if (tail[i] != expected[i]) {
            return DelimiterMatch::Malformed;
        }
    }
    if (tailSize >= tailLength) {
        return isLast ? DelimiterMatch::LastPartEnd : DelimiterMatch::PartEnd;
    }
    // The loop has already checked the second dash. Three bytes, "--" CR, do not qualify here and
    // count as a body that ended too early.
    if (tailSize == 2 && isLast && isAtBodyEnd && m_end == BodyEnd::Declared) {
        return DelimiterMatch::LastPartEndAtBodyEnd;
    }
    return wait;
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
        // Worked out before the device is asked for anything, so a used-up bound is decided even
        // when no new data has arrived.
        const qint64 remaining = m_bound - m_bytesConsumed;
        if (remaining <= 0) {
            // Not even the delimiter fits any more.
            return runPastBound();
        }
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
        const bool isAtBodyEnd = m_window.pending() >= remaining;
        // With a bound of 10, 8 bytes consumed and 5 in the window, only 2 are looked at; the
        // other 3 lie outside the bound.
        const qint64 size = qMin(m_window.pending(), remaining);
        const char *cr = static_cast<const char *>(std::memchr(data, '\r', size_t(size)));
        const qint64 run = cr == nullptr ? size : cr - data;
        if (run > 0) {
            // Written before take(), which drops these bytes from the window. For "abc" CR LF the
            // run is 3, and the next pass starts at the CR.
            if (!m_writer.put(data, run)) {
                return HttpContentReadResult::Malformed;
            }
            const HttpContentReadResult result = take(run);
            if (result != HttpContentReadResult::Ok) {
                return result;
            }
            continue;
        }
        // At a CR: make sure the window holds the longest delimiter, or all the device has.
        if (size < lookahead && !isAtBodyEnd && m_window.deviceHoldsMore(device)) {
            if (!m_window.refill(device)) {
                return HttpContentReadResult::Malformed;
            }
            // Starts the pass again, because the refill changes the pending count and with it the
            // size and the end-of-body test.
            continue;
        }
        const DelimiterMatch match = matchDelimiter(data, size, isAtBodyEnd);
        switch (match) {
        case DelimiterMatch::Content: {
            // Only the CR itself is known to be content; a later byte may open the real delimiter.
            // In CR CR LF "--" the first CR is stored and the second is compared afresh.
            if (!m_writer.put(data, 1)) {
                return HttpContentReadResult::Malformed;
            }
            const HttpContentReadResult result = take(1);
            if (result != HttpContentReadResult::Ok) {
                return result;
            }
            continue;
        }
        case DelimiterMatch::Wait:
            return m_window.commit(device) ? HttpContentReadResult::Ok : HttpContentReadResult::Malformed;
        case DelimiterMatch::Malformed:
            return HttpContentReadResult::Malformed;
        case DelimiterMatch::BodyEnded:
            return runPastBound();
        case DelimiterMatch::PartEnd:
        case DelimiterMatch::LastPartEnd:
        case DelimiterMatch::LastPartEndAtBodyEnd:
            break;
        }
        // For a 7-byte delimiter this takes 9 bytes for another part, 11 for the closing one, or 9
        // when its CR LF is absent at the declared end. None of them is written to the file.
        qint64 length = m_boundary.partDelimiter().size();
        if (match == DelimiterMatch::LastPartEnd) {
            length = m_boundary.closingDelimiter().size();
        } else if (match == DelimiterMatch::LastPartEndAtBodyEnd) {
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
        // Both closing forms count as the last part, with or without the final CR LF.
        m_isLastPart = match != DelimiterMatch::PartEnd;
        return HttpContentReadResult::Ok;
    }
}

} // namespace http_server_core_impl
