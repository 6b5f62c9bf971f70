#pragma once

#include "HttpRequest.h"

#include <QPointer>

class QIODevice;

namespace http_server_core_impl {

// The request that the stream reader fills.
class HttpRequestImpl : public HttpRequest
{
    Q_OBJECT

public:
    explicit HttpRequestImpl(QIODevice *device);

    QTcpSocket *socket() const override;
    Method method() const override { return m_method; }
    QString path() const override { return m_path; }
    QString uri() const override { return m_uri; }
    const HttpHeaders &headers() const override { return m_headers; }
    const HttpQueryItems &queryItems() const override { return m_queryItems; }
    const QList<HttpCookie> &cookies() const override { return m_cookies; }
    HttpRequestBody *body() const override { return m_body; }

    void setMethod(Method method) { m_method = method; }
    // Stores the target and derives the path and the query items from it.
    void setUri(const QString &uri);
    // Stores the headers and reads the cookies from them.
    void setHeaders(const HttpHeaders &headers);
    // Takes the body as a child.
    void setBody(HttpRequestBody *body);

private:
    QPointer<QIODevice> m_device;
    Method m_method = Get;
    QString m_path;
    QString m_uri;
    HttpHeaders m_headers;
    HttpQueryItems m_queryItems;
    QList<HttpCookie> m_cookies;
    HttpRequestBody *m_body = nullptr;
};

} // namespace http_server_core_impl
