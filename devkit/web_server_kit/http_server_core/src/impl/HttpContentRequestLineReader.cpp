/*
 * Takes one request line from the device, over as many read() calls as it needs, then splits it
 * into method, target and version. m_isFinished is set last, after all three pieces have passed.
 */
#include "HttpContentRequestLineReader.h"

#include <QIODevice>

namespace http_server_core_impl {

HttpContentRequestLineReader::HttpContentRequestLineReader(qint64 maxLineSize)
    : m_maxLineSize(maxLineSize)
{ }

HttpContentReadResult HttpContentRequestLineReader::read(QIODevice *device)
{
    if (m_isFinished) {
        return HttpContentReadResult::Ok;
    }
    if (device == nullptr || !device->isReadable()) {
        return HttpContentReadResult::Malformed;
    }
    QByteArray line;
    bool complete = false;
    const HttpContentReadResult result = readLine(device, m_maxLineSize, &line, &complete);
    if (result != HttpContentReadResult::Ok || !complete) {
        return result;
    }
    // split() keeps empty pieces, so a doubled space counts: "GET  / HTTP/1.1" gives four pieces
    // and is refused.
    const QList<QByteArray> pieces = line.split(' ');
    if (pieces.size() != 3 || pieces.at(1).isEmpty() || pieces.at(2).isEmpty()) {
        return HttpContentReadResult::Malformed;
    }
    if (!HttpRequest::methodFromString(QString::fromLatin1(pieces.at(0)), &m_method)) {
        return HttpContentReadResult::Malformed;
    }
    m_target = pieces.at(1);
    m_version = pieces.at(2);
    m_isFinished = true;
    return HttpContentReadResult::Ok;
}

} // namespace http_server_core_impl
