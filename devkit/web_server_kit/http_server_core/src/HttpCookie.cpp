#include "HttpCookie.h"

#include "HttpHeaders.h"

#include <QLocale>

HttpCookie::HttpCookie(const QString &name, const QString &value)
    : m_isNull(false)
    , m_name(name)
    , m_value(value)
{ }

QString HttpCookie::toSetCookieValue() const
{
    if (m_isNull) {
        return QString();
    }
    QString text = m_name + QLatin1Char('=') + m_value + QLatin1Char(';');
    if (!m_path.isEmpty()) {
        text += QStringLiteral("Path=") + m_path + QLatin1Char(';');
    }
    if (m_expires.isValid()) {
        static const QLocale english(QLocale::English, QLocale::UnitedStates);
        text += QStringLiteral("Expires=")
            + english.toString(m_expires, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
            + QStringLiteral(" GMT;");
    }
    if (!m_domain.isEmpty()) {
        text += QStringLiteral("Domain=") + m_domain + QLatin1Char(';');
    }
    if (m_maxAge != 0) {
        text += QStringLiteral("Max-Age=") + QString::number(m_maxAge) + QLatin1Char(';');
    }
    if (m_secure) {
        text += QStringLiteral("Secure;");
    }
    if (m_httpOnly) {
        text += QStringLiteral("HttpOnly;");
    }
    if (!m_sameSite.isEmpty()) {
        text += QStringLiteral("SameSite=") + m_sameSite + QLatin1Char(';');
    }
    return text;
}

QList<HttpCookie> HttpCookie::parseCookieHeader(const HttpHeaders &headers)
{
    QList<HttpCookie> cookies;
    const QStringList pieces = headers.cookie().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const QStringList parts = piece.split(QLatin1Char('='));
        if (parts.size() != 2) {
            continue;
        }
        cookies.append(HttpCookie(parts.at(0).trimmed(), parts.at(1).trimmed()));
    }
    return cookies;
}
