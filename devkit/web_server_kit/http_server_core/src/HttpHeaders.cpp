/*
 * Stores header fields in one ordered list and answers lookups by scanning it from the front, so
 * order and duplicates survive. Both ways of adding a field pass through checkField first, which
 * keeps CR, LF and NUL out of what toByteArray later writes. The named getters are plain lookups
 * on that list; contentLength and multipartBoundary also parse the text they find, and report
 * unusable text as -1 or as an empty array.
 */
#include "HttpHeaders.h"

#include <QDebug>

namespace {

bool httpHeadersNamesMatch(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool HttpHeaders::isSafeText(const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0)) {
            return false;
        }
    }
    return true;
}

// Shared gate of setHeader and addHeader. An empty value passes, an empty name does not. A name
// that fails the check is replaced in the log line, so its control characters cannot break up the
// log.
bool HttpHeaders::checkField(const QString &name, const QString &value) const
{
    if (!name.isEmpty() && isSafeText(name) && isSafeText(value)) {
        return true;
    }
    // The value may be a secret: only its length is printed.
    qCritical().nospace() << "Refused header field with an empty name or a CR, LF or NUL in it, name: "
                          << (isSafeText(name) ? name : QStringLiteral("<unprintable>"))
                          << ", value length: " << value.size();
    return false;
}

bool HttpHeaders::setHeader(const QString &name, const QString &value)
{
    // The check comes before the removal, so a refused value leaves the old field in place.
    if (!checkField(name, value)) {
        return false;
    }
    removeHeader(name);
    m_entries.append(HttpNameValuePair(name, value));
    return true;
}

bool HttpHeaders::addHeader(const QString &name, const QString &value)
{
    if (!checkField(name, value)) {
        return false;
    }
    m_entries.append(HttpNameValuePair(name, value));
    return true;
}

void HttpHeaders::removeHeader(const QString &name)
{
    m_entries.removeIf(
        [&name](const HttpNameValuePair &pair) { return httpHeadersNamesMatch(pair.name(), name); });
}

// An absent field and a field with an empty value look the same here; hasHeader tells them apart.
QString HttpHeaders::header(const QString &name) const
{
    for (const HttpNameValuePair &pair : m_entries) {
        if (httpHeadersNamesMatch(pair.name(), name)) {
            return pair.value();
        }
    }
    return QString();
}

bool HttpHeaders::hasHeader(const QString &name) const
{
    for (const HttpNameValuePair &pair : m_entries) {
        if (httpHeadersNamesMatch(pair.name(), name)) {
            return true;
        }
    }
    return false;
}

QStringList HttpHeaders::values(const QString &name) const
{
    QStringList result;
    for (const HttpNameValuePair &pair : m_entries) {
        if (httpHeadersNamesMatch(pair.name(), name)) {
            result.append(pair.value());
        }
    }
    return result;
}

// Ends after the last field's CR LF. The blank line that closes a header block is not included, so
// the caller has to write it.
QByteArray HttpHeaders::toByteArray() const
{
    QByteArray result;
    for (const HttpNameValuePair &pair : m_entries) {
        result += pair.name().toUtf8();
        result += ": ";
        result += pair.value().toUtf8();
        result += "\r\n";
    }
    return result;
}

QString HttpHeaders::connection() const
{
    return header(QStringLiteral("Connection"));
}

QString HttpHeaders::contentType() const
{
    return header(QStringLiteral("Content-Type"));
}

QString HttpHeaders::contentDisposition() const
{
    return header(QStringLiteral("Content-Disposition"));
}

QString HttpHeaders::cookie() const
{
    return header(QStringLiteral("Cookie"));
}

qint64 HttpHeaders::contentLength() const
{
    const QString text = header(QStringLiteral("Content-Length"));
    // 18 digits always fit in 64 bits; longer numbers are refused rather than wrapped.
    if (text.isEmpty() || text.size() > 18) {
        return -1;
    }
    // Builds the number digit by digit: "42" gives 4, then 4 * 10 + 2 = 42. A sign, a space or a
    // comma ends the parse with -1. Leading zeros count towards the 18 characters.
    qint64 result = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return -1;
        }
        result = result * 10 + (c.unicode() - '0');
    }
    return result;
}

QByteArray HttpHeaders::multipartBoundary() const
{
    const QString type = contentType();
    // The prefix includes the semicolon, so a bare "multipart/form-data" without parameters yields
    // no boundary.
    static const QString prefix = QStringLiteral("multipart/form-data;");
    if (type.isEmpty() || !type.startsWith(prefix, Qt::CaseInsensitive)) {
        return QByteArray();
    }
    const QStringList parameters = type.mid(prefix.size()).split(QLatin1Char(';'));
    for (const QString &parameter : parameters) {
        const qsizetype equals = parameter.indexOf(QLatin1Char('='));
        if (equals < 0
            || parameter.left(equals).trimmed().compare(QLatin1String("boundary"), Qt::CaseInsensitive)
                != 0) {
            continue;
        }
        QString value = parameter.mid(equals + 1).trimmed();
        // Strips one pair of quotes: "abc" in quotes becomes abc. The size test keeps a lone
        // quote, which both starts and ends the value, from being taken for a pair.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) {
            value = value.mid(1, value.size() - 2);
        }
        // The first boundary parameter decides, even when its value is empty; isMultipart then
        // answers false.
        return value.toLatin1();
    }
    return QByteArray();
}

bool HttpHeaders::isMultipart() const
{
    return !multipartBoundary().isEmpty();
}
