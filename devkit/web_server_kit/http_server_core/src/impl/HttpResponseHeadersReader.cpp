/*
 * Lays out the status line and header fields once in a memory buffer, then hands them out in
 * pieces through a partition reader. The body reader must have settled its framing fields before
 * prepare() runs, as later changes to the response do not reach the buffer. The buffer's own
 * position records how much of the head has gone.
 */
#include "HttpResponseHeadersReader.h"

#include "HttpRequestContext.h"
#include "HttpResponse.h"
#include "HttpResponsePartitionReader.h"

#include <QBuffer>

namespace http_server_core_impl {

bool HttpResponseHeadersReader::prepare(HttpRequestContext *context)
{
    auto *buffer = new QBuffer(this);
    if (!buffer->open(QIODevice::ReadWrite)) {
        return false;
    }
    const HttpResponse *response = context->response();
    QByteArray head = response->statusLine().trimmed() + "\r\n";
    const QByteArray fields = response->headers().toByteArray().trimmed();
    if (!fields.isEmpty()) {
        head += fields + "\r\n";
    }
    head += "\r\n";
    if (buffer->write(head) != head.size()) {
        return false;
    }
    setDevice(buffer);
    return buffer->seek(0);
}

void HttpResponseHeadersReader::setDevice(QIODevice *device)
{
    m_device = device;
    delete m_partition;
    m_partition = new HttpResponsePartitionReader(this);
    m_partition->setDevice(device);
}

qint64 HttpResponseHeadersReader::writeTo(QIODevice *out, qint64 maxSize)
{
    if (m_device.isNull() || !m_device->isOpen()) {
        return -1;
    }
    if (atEnd()) {
        return 0;
    }
    // A partition without a range counts as ended, so the first call sets one from the rewound
    // position 0 to the buffer's last byte.
    if (m_partition->atEnd() && !m_partition->setRange(m_device->pos())) {
        return -1;
    }
    return m_partition->writeTo(out, maxSize);
}

bool HttpResponseHeadersReader::atEnd() const
{
    return m_device.isNull() || !m_device->isOpen()
        || (m_device->atEnd() && (!m_partition || m_partition->atEnd()));
}

} // namespace http_server_core_impl
