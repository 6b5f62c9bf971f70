#include "HttpContentDefinedSizeBodyReader.h"

#include <QIODevice>

namespace http_server_core_impl {

HttpContentDefinedSizeBodyReader::HttpContentDefinedSizeBodyReader(HttpRequestRawBody *body)
    : m_body(body)
{ }

bool HttpContentDefinedSizeBodyReader::isFinished() const
{
    return m_body.isNull() || m_body->isComplete();
}

HttpContentReadResult HttpContentDefinedSizeBodyReader::read(QIODevice *device)
{
    if (device == nullptr || !device->isReadable()) {
        return HttpContentReadResult::Malformed;
    }
    while (!isFinished() && device->bytesAvailable() > 0) {
        const qint64 wanted = m_body->expectedSize() - m_body->size();
        const QByteArray bytes = device->read(qMin(wanted, device->bytesAvailable()));
        if (bytes.isEmpty()) {
            return HttpContentReadResult::Malformed;
        }
        m_body->append(bytes);
    }
    return HttpContentReadResult::Ok;
}

} // namespace http_server_core_impl
