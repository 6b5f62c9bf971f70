#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class HttpHeaders;

// One cookie: read from a request's "Cookie" field, or sent in a "Set-Cookie" field.
// The default cookie is the null cookie.
class HttpCookie
{
public:
    HttpCookie() = default;
    HttpCookie(const QString &name, const QString &value);

    bool isNull() const { return m_isNull; }

    bool isSecure() const { return m_secure; }
    void setSecure(bool secure) { m_secure = secure; }
    bool isHttpOnly() const { return m_httpOnly; }
    void setHttpOnly(bool httpOnly) { m_httpOnly = httpOnly; }
    // Seconds; 0 means not set.
    qint64 maxAge() const { return m_maxAge; }
    void setMaxAge(qint64 maxAge) { m_maxAge = maxAge; }
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    const QString &value() const { return m_value; }
    void setValue(const QString &value) { m_value = value; }
    const QString &path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    const QString &domain() const { return m_domain; }
    void setDomain(const QString &domain) { m_domain = domain; }
    const QString &sameSite() const { return m_sameSite; }
    void setSameSite(const QString &sameSite) { m_sameSite = sameSite; }
    // UTC; a null date-time means not set.
    const QDateTime &expires() const { return m_expires; }
    void setExpires(const QDateTime &expires) { m_expires = expires; }

    // The text of a "Set-Cookie" field; empty for the null cookie.
    QString toSetCookieValue() const;

    // The cookies of the "Cookie" field: pieces split at ';', each of exactly one '=',
    // name and value trimmed; other pieces are skipped.
    static QList<HttpCookie> parseCookieHeader(const HttpHeaders &headers);

private:
    bool m_isNull = true;
    bool m_secure = false;
    bool m_httpOnly = false;
    qint64 m_maxAge = 0;
    QString m_name;
    QString m_value;
    QString m_path;
    QString m_domain;
    QString m_sameSite;
    QDateTime m_expires;
};
