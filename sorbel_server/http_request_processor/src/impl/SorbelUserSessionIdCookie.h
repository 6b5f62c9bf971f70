#pragma once

#include <QByteArray>
#include <QString>

class HttpRequest;
class HttpResponse;

namespace http_request_processor_impl {

// The browser's login cookie "SorbelUserSessionId": the id of the user session that the
// REST login made, as lower-case hexadecimal digits. Secure, HttpOnly, SameSite=Strict,
// Path=/api/v1, kept for the browser's session only.
class SorbelUserSessionIdCookie
{
public:
    SorbelUserSessionIdCookie() = default;
    explicit SorbelUserSessionIdCookie(const QByteArray &userSessionId);

    static const QString &name();

    // The request's first cookie of that name; the empty cookie without one, and for a
    // value that is not hexadecimal (logged with its length only).
    static SorbelUserSessionIdCookie getFrom(const HttpRequest *request);
    // Adds its "Set-Cookie" field to the response.
    void setTo(HttpResponse *response) const;

    // The raw id bytes; empty when the request carried no usable cookie.
    const QByteArray &userSessionId() const { return m_userSessionId; }

private:
    QByteArray m_userSessionId;
};

} // namespace http_request_processor_impl
