/*
 * Turns the lines of a header block into stored fields, one line per loop pass. The fields and the
 * byte count stay in the object between calls, so a read that ran out of data carries on at the
 * next line. The empty line ends the block, and later reads leave the device alone.
 */
#include "HttpContentHeadersReader.h"

#include <QIODevice>

namespace http_server_core_impl {

namespace {

// A field name is a token: visible ASCII without separators.
bool httpHeadersReaderIsTokenName(const QByteArray &name)
{
    if (name.isEmpty()) {
        return false;
    }
    static const QByteArray separators("()<>@,;:\\\"/[]?={} \t");
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Rejects control bytes, space, DEL and non-ASCII bytes, so "Host :" fails on the space
        // before its colon.
        if (u <= 32 || u >= 127 || separators.contains(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

HttpContentHeadersReader::HttpContentHeadersReader(qint64 maxLineSize, qint64 maxBlockSize, int maxFieldCount)
    : m_maxLineSize(maxLineSize)
    , m_maxBlockSize(maxBlockSize)
    , m_maxFieldCount(maxFieldCount)
{ }

HttpContentReadResult HttpContentHeadersReader::read(QIODevice *device)
{
    if (m_isFinished) {
        return HttpContentReadResult::Ok;
    }
    while (true) {
        QByteArray line;
        bool complete = false;
        qint64 lineSize = 0;
        // The line may use only what the block has left: with a block limit of 1000 and 900 bytes
        // read, at most 100, whatever the line limit.
        const qint64 limit = qMin(m_maxLineSize, m_maxBlockSize - m_bytesRead);
        // Never a byte past the bound: a line that would cross it is not read at all.
        const bool isBounded = m_byteBound >= 0 && m_byteBound - m_bytesRead < limit;
        const HttpContentReadResult result = readLine(device,
            isBounded ? qMax<qint64>(0, m_byteBound - m_bytesRead) : limit, &line, &complete, &lineSize);
        if (result == HttpContentReadResult::TooLarge && isBounded) {
            m_hasRunPastBound = true;
        }
        if (result != HttpContentReadResult::Ok || !complete) {
            return result;
        }
        // Counted before the empty-line test, so bytesRead() includes the CR LF that closes the
        // block.
        m_bytesRead += lineSize;
        if (line.isEmpty()) {
            m_isFinished = true;
            return HttpContentReadResult::Ok;
        }
        // A folded continuation line gets no special treatment: without a colon it fails here,
        // with one its leading blank fails the name check.
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            return HttpContentReadResult::Malformed;
        }
        const QByteArray name = line.left(colon);
        if (!httpHeadersReaderIsTokenName(name)) {
            return HttpContentReadResult::Malformed;
        }
        // Tested before adding: with a maximum of 2, a third field is refused, while the closing
        // empty line still passes.
        if (m_headers.size() >= m_maxFieldCount) {
            return HttpContentReadResult::TooLarge;
        }
        // Only spaces and tabs around the value go; the value is otherwise kept as sent.
        QByteArray value = line.mid(colon + 1);
        qsizetype start = 0;
        qsizetype end = value.size();
        while (start < end && (value.at(start) == ' ' || value.at(start) == '\t')) {
            ++start;
        }
        while (end > start && (value.at(end - 1) == ' ' || value.at(end - 1) == '\t')) {
            --end;
        }
        m_headers.addHeader(
            QString::fromLatin1(name), QString::fromUtf8(value.constData() + start, end - start));
    }
}

} // namespace http_server_core_impl
