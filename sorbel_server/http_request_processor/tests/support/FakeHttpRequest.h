/*
 * Answers an HttpRequest's getters from values kept in memory: the method, path and cookies come
 * back as given, the headers and query items stay empty.
 */
#pragma once

#include "HttpRequest.h"

namespace http_test {

// A request made up by a test, without a connection.
class FakeHttpRequest : public HttpRequest
{
    Q_OBJECT

public:
    FakeHttpRequest(Method method, const QString &path, const QList<HttpCookie> &cookies = {})
        : m_method(method)
        , m_path(path)
        , m_cookies(cookies)
    { }

    // Null, as is the body, so only code that touches neither can be given this request.
    QTcpSocket *socket() const override { return nullptr; }
    Method method() const override { return m_method; }
    QString path() const override { return m_path; }
    // The path again: a query string written into it is not parsed into queryItems().
    QString uri() const override { return m_path; }
    const HttpHeaders &headers() const override { return m_headers; }
    const HttpQueryItems &queryItems() const override { return m_queryItems; }
    const QList<HttpCookie> &cookies() const override { return m_cookies; }
    HttpRequestBody *body() const override { return nullptr; }

private:
    Method m_method;
    QString m_path;
    QList<HttpCookie> m_cookies;
    HttpHeaders m_headers;
    HttpQueryItems m_queryItems;
};

} // namespace http_test
