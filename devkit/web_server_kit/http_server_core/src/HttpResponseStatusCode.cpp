/*
 * Finds the reason phrase of a status code in three steps: the exact code in a table, then the
 * name of its hundred-range, then the number itself. The result is never empty, so a status line
 * built from it has text after the code.
 */
#include "HttpResponseStatusCode.h"

#include <QDebug>
#include <QHash>

QString HttpResponseStatusCode::reasonPhrase() const
{
    // Built once, on the first call, and shared by all instances. The values are string literals,
    // so the stored pointers stay valid for the whole run.
    static const QHash<int, const char *> phrases = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Time-out"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Request Entity Too Large"},
        {414, "Request-URI Too Large"},
        {415, "Unsupported Media Type"},
        {416, "Requested range not satisfiable"},
        {417, "Expectation Failed"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Time-out"},
        {505, "HTTP Version not supported"},
    };
    const auto found = phrases.constFind(m_value);
    // Must come before the range checks, which would otherwise answer "Client-Error" for 404.
    if (found != phrases.constEnd()) {
        return QLatin1String(found.value());
    }
    // From here on the code is not in the table. For example, 150 gives "Informational" and 418
    // gives "Client-Error".
    if (m_value >= 100 && m_value <= 199) {
        return QStringLiteral("Informational");
    }
    if (m_value >= 200 && m_value <= 299) {
        return QStringLiteral("Success");
    }
    if (m_value >= 300 && m_value <= 399) {
        return QStringLiteral("Redirection");
    }
    if (m_value >= 400 && m_value <= 499) {
        return QStringLiteral("Client-Error");
    }
    if (m_value >= 500 && m_value <= 599) {
        return QStringLiteral("Server-Error");
    }
    // Reached for values such as 99 or 600, since the constructor accepts any int; 600 is logged
    // and returned as "600".
    qCritical() << "Unexpected m_value:" << m_value;
    return QString::number(m_value);
}
