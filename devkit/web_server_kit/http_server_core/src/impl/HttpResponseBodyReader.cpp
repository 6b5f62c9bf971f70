/*
 * Chooses how a response body is sent and feeds it to the writer in pieces. create() picks an
 * empty, range or whole-content reader, and prepare() sets the framing headers and the device
 * position before the first writeTo(). From then on the device position is the progress mark:
 * whenever the partition reader has finished one stretch, writeTo() gives it the next, up to
 * m_last.
 */
#include "HttpResponseBodyReader.h"

#include "HttpRange.h"
#include "HttpRequest.h"
#include "HttpRequestContext.h"
#include "HttpResponse.h"
#include "HttpResponsePartitionReader.h"

#include <QIODevice>
#include <QRegularExpression>

namespace http_server_core_impl {

HttpResponseBodyReader *HttpResponseBodyReader::create(HttpRequestContext *context, QObject *parent)
{
    HttpHeaders &headers = context->response()->headers();
    // Whatever a handler set here is dropped, so that these fields agree with the reader chosen
    // below.
    for (const char *name : {"Content-Length", "Accept-Ranges", "Transfer-Encoding", "Content-Range"}) {
        headers.removeHeader(QLatin1String(name));
    }
    QIODevice *body = context->response()->messageBody();
    HttpResponseBodyReader *reader = nullptr;
    if (body == nullptr || !body->isOpen()) {
        reader = new HttpResponseEmptyBodyReader(parent);
    } else if (HttpResponseRangeBodyReader::isApplicable(context)) {
        reader = new HttpResponseRangeBodyReader(parent);
    } else {
        reader = new HttpResponseContentBodyReader(parent);
    }
    // prepare() fails, for one, when the body cannot seek; the caller then gets null instead of a
    // reader.
    if (!reader->prepare(context)) {
        delete reader;
        return nullptr;
    }
    return reader;
}

bool HttpResponseBodyReader::isDeviceValid() const
{
    return !m_device.isNull() && m_device->isOpen();
}

void HttpResponseBodyReader::setDevice(QIODevice *device)
{
    m_device = device;
    delete m_partition;
    m_partition = new HttpResponsePartitionReader(this);
    m_partition->setDevice(device);
    // Inclusive, so an empty device gives -1. A range narrows this afterwards.
    m_last = device != nullptr ? device->size() - 1 : -1;
}

qint64 HttpResponseBodyReader::writeTo(QIODevice *out, qint64 maxSize)
{
    if (!isDeviceValid()) {
        return -1;
    }
    if (atEnd()) {
        return 0;
    }
    // A new stretch starts only when the last one is fully out. With 10000 bytes and maxSize 4096
    // the stretches are 0-4095, 4096-8191 and 8192-9999.
    if (m_partition->atEnd()) {
        const qint64 position = m_device->pos();
        const qint64 last = maxSize <= 0 ? position : qMin(position + maxSize - 1, m_last);
        if (!m_partition->setRange(position, last)) {
            return -1;
        }
    }
    return m_partition->writeTo(out, maxSize);
}

bool HttpResponseBodyReader::atEnd() const
{
    // The device may have been read to the end while the partition reader still has bytes to
    // write, so both must be done.
    return !isDeviceValid() || ((m_device->atEnd() || m_device->pos() > m_last) && m_partition->atEnd());
}

bool HttpResponseEmptyBodyReader::prepare(HttpRequestContext *context)
{
    context->response()->headers().setHeader(QStringLiteral("Content-Length"), QStringLiteral("0"));
    return true;
}

bool HttpResponseContentBodyReader::prepare(HttpRequestContext *context)
{
    HttpResponse *response = context->response();
    QIODevice *body = response->messageBody();
    if (body == nullptr || !body->isOpen()) {
        return false;
    }
    setDevice(body);
    response->headers().setHeader(QStringLiteral("Content-Length"), QString::number(body->size()));
    if (response->headers().contentType() == QLatin1String("application/octet-stream")) {
        response->headers().setHeader(QStringLiteral("Accept-Ranges"), QStringLiteral("bytes"));
    }
    return body->seek(0);
}

bool HttpResponseRangeBodyReader::isApplicable(HttpRequestContext *context)
{
    const HttpResponse *response = context->response();
    const HttpHeaders &requestHeaders = context->request()->headers();
    if (response->statusCode().value() != 200 || !requestHeaders.hasHeader(QStringLiteral("Range"))) {
        return false;
    }
    // If-Range holds only for an ETag equal to the response's; a date, or no ETag to compare with,
    // leads to the whole body.
    if (requestHeaders.hasHeader(QStringLiteral("If-Range"))) {
        const QString ifRange = requestHeaders.header(QStringLiteral("If-Range"));
        static const QRegularExpression httpDate(
            QStringLiteral("^[A-Za-z]{3}, \\d{2} [A-Za-z]{3} \\d{4} \\d{2}:\\d{2}:\\d{2} [A-Za-z]+$"));
        if (!response->headers().hasHeader(QStringLiteral("ETag")) || httpDate.match(ifRange).hasMatch()
            || ifRange != response->headers().header(QStringLiteral("ETag"))) {
            return false;
        }
    }
    const QIODevice *body = response->messageBody();
    const qint64 size = body != nullptr ? body->size() : 0;
    // An unsatisfiable range is not null, so it also counts as applicable and prepare() answers
    // 416.
    return !HttpRange::parse(requestHeaders.header(QStringLiteral("Range")), size).isNull();
}

bool HttpResponseRangeBodyReader::prepare(HttpRequestContext *context)
{
    // Has to come before the status changes, because isApplicable() wants 200.
    if (!isApplicable(context)) {
        return false;
    }
    HttpResponse *response = context->response();
    QIODevice *body = response->messageBody();
    setDevice(body);
    const qint64 size = body->size();
    const HttpRange range
        = HttpRange::parse(context->request()->headers().header(QStringLiteral("Range")), size);
    HttpHeaders &headers = response->headers();
    if (range.kind() == HttpRange::Kind::Unsatisfiable) {
        // From here atEnd() is true and writeTo() gives 0, so no body byte follows.
        m_isUnsatisfiable = true;
        response->setStatusCode(416);
        headers.setHeader(
            QStringLiteral("Content-Range"), QStringLiteral("bytes */") + QString::number(size));
        headers.setHeader(QStringLiteral("Content-Length"), QStringLiteral("0"));
        return true;
    }
    response->setStatusCode(206);
    headers.setHeader(QStringLiteral("Content-Range"),
        QStringLiteral("bytes %1-%2/%3").arg(range.first()).arg(range.last()).arg(size));
    // Both ends are inclusive: 0-99 is 100 bytes.
    headers.setHeader(QStringLiteral("Content-Length"), QString::number(range.last() - range.first() + 1));
    // Must follow setDevice(), which puts m_last at the end of the device.
    m_last = range.last();
    return body->seek(range.first());
}

qint64 HttpResponseRangeBodyReader::writeTo(QIODevice *out, qint64 maxSize)
{
    return m_isUnsatisfiable ? 0 : HttpResponseBodyReader::writeTo(out, maxSize);
}

bool HttpResponseRangeBodyReader::atEnd() const
{
    return m_isUnsatisfiable || HttpResponseBodyReader::atEnd();
}

} // namespace http_server_core_impl
