/*
 * Carries the raw user session id to and from the browser as hexadecimal text, which fits a cookie
 * value whatever the bytes are. Failures in getFrom all end in the empty cookie, so a caller needs
 * to test only whether the id is empty.
 */
#include "impl/SorbelUserSessionIdCookie.h"

#include "HttpCookie.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "prime/ByteArrayUtil.h"

#include <QDebug>

namespace http_request_processor_impl {

SorbelUserSessionIdCookie::SorbelUserSessionIdCookie(const QByteArray &userSessionId)
    : m_userSessionId(userSessionId)
{ }

const QString &SorbelUserSessionIdCookie::name()
{
    // Built once, on the first call, so the returned reference stays valid and reading and writing
    // share one name.
    static const QString cookieName = QStringLiteral("SorbelUserSessionId");
    return cookieName;
}

SorbelUserSessionIdCookie SorbelUserSessionIdCookie::getFrom(const HttpRequest *request)
{
    if (request == nullptr) {
        return {};
    }
    const HttpCookie cookie = request->cookie(name());
    if (cookie.isNull()) {
        return {};
    }
    QByteArray userSessionId;
    if (!ByteArrayUtil::fromHex(cookie.value().toUtf8(), &userSessionId)) {
        // The value may be a session id: only its length is written.
        qCritical() << "Cannot parse userSessionIdHex:" << cookie.value().size() << "characters";
        return {};
    }
    return SorbelUserSessionIdCookie(userSessionId);
}

void SorbelUserSessionIdCookie::setTo(HttpResponse *response) const
{
    if (response == nullptr) {
        return;
    }
    // Each byte becomes two digits: the bytes 0x0A 0xFF are sent as "0aff", which getFrom turns
    // back into the same two bytes.
    HttpCookie cookie(name(), QString::fromLatin1(m_userSessionId.toHex()));
    cookie.setSecure(true);
    cookie.setHttpOnly(true);
    cookie.setSameSite(QStringLiteral("Strict"));
    // Browsers return the cookie only for paths under this one, so requests elsewhere arrive
    // without it.
    cookie.setPath(QStringLiteral("/api/v1"));
    response->addCookie(cookie);
}

} // namespace http_request_processor_impl
