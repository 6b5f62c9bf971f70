/*
 * Keeps one parsed request: the setters store their input and derive what handlers ask for, the
 * path and query items from the target, the cookies from the headers. The device is held weakly,
 * so socket() gives null once it is gone, as it does for a device that is no TCP socket.
 */
#include "HttpRequestImpl.h"

#include "HttpRequestBody.h"

#include <QTcpSocket>

namespace http_server_core_impl {

HttpRequestImpl::HttpRequestImpl(QIODevice *device)
    : m_device(device)
{ }

QTcpSocket *HttpRequestImpl::socket() const
{
    return qobject_cast<QTcpSocket *>(m_device.data());
}

void HttpRequestImpl::setUri(const QString &uri)
{
    m_uri = uri;
    const qsizetype question = uri.indexOf(QLatin1Char('?'));
    m_path = question < 0 ? uri : uri.left(question);
    m_queryItems = HttpQueryItems();
    if (question < 0) {
        return;
    }
    const qsizetype second = uri.indexOf(QLatin1Char('?'), question + 1);
    QString query = second < 0 ? uri.mid(question + 1) : uri.mid(question + 1, second - question - 1);
    // Done before percent-decoding, so that an encoded plus survives: "a=1+2%2B3" gives "1 2+3".
    query.replace(QLatin1Char('+'), QLatin1Char(' '));
    const QStringList pieces = query.split(QLatin1Char('&'));
    for (const QString &piece : pieces) {
        const QStringList parts = piece.split(QLatin1Char('='));
        // A piece without exactly one '=' is dropped: "a" and "a=b=c" give no item.
        if (parts.size() != 2) {
            continue;
        }
        const QString name
            = QString::fromUtf8(QByteArray::fromPercentEncoding(parts.at(0).toLatin1())).trimmed();
        const QString value
            = QString::fromUtf8(QByteArray::fromPercentEncoding(parts.at(1).toLatin1())).trimmed();
        m_queryItems.append(HttpNameValuePair(name, value));
    }
}

void HttpRequestImpl::setHeaders(const HttpHeaders &headers)
{
    m_headers = headers;
    m_cookies = HttpCookie::parseCookieHeader(headers);
}

void HttpRequestImpl::setBody(HttpRequestBody *body)
{
    m_body = body;
    if (body != nullptr) {
        body->setParent(this);
    }
}

} // namespace http_server_core_impl
