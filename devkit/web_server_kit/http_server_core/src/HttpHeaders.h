#pragma once

#include "HttpNameValuePair.h"

#include <QByteArray>
#include <QList>
#include <QString>

// An ordered list of header fields: a request's, a response's, or one multipart part's.
// Names are kept as given; every lookup by name ignores letter case. Names and values that
// hold CR, LF or NUL are refused, so no header can be injected through a value.
class HttpHeaders
{
public:
    // Removes every field of that name, then appends the field; false (and nothing changed)
    // for a name or value that holds CR, LF or NUL, or an empty name.
    bool setHeader(const QString &name, const QString &value);
    // Appends the field; other fields of the same name stay (for example "Set-Cookie").
    bool addHeader(const QString &name, const QString &value);
    void removeHeader(const QString &name);

    // Value of the first field of that name; empty when there is none.
    QString header(const QString &name) const;
    bool hasHeader(const QString &name) const;
    // Values of every field of that name, in order.
    QStringList values(const QString &name) const;

    const QList<HttpNameValuePair> &entries() const { return m_entries; }
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // Every field as name, ": ", value, CR LF, in order, as UTF-8.
    QByteArray toByteArray() const;

    QString connection() const;
    QString contentType() const;
    QString contentDisposition() const;
    QString cookie() const;
    // "Content-Length" as a decimal count: digits only, no sign, no inner spaces, within
    // 64 bits; -1 when the field is absent or anything else.
    qint64 contentLength() const;
    // The "boundary" parameter of a "multipart/form-data;" Content-Type (the type compared
    // without letter case), unquoted; empty for any other Content-Type.
    QByteArray multipartBoundary() const;
    bool isMultipart() const;

    // Whether a name or value may be stored: no CR, LF or NUL.
    static bool isSafeText(const QString &text);

    bool operator==(const HttpHeaders &other) const = default;

private:
    bool checkField(const QString &name, const QString &value) const;

    QList<HttpNameValuePair> m_entries;
};
