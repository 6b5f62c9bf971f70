#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace client_server_protocol {

// The error part of every response: code 0 with an empty text means success; the server
// itself only ever sets code 1.
class ResponseError
{
public:
    // No error: code 0, empty text.
    ResponseError() = default;
    // An error with code 1 and the given text (an empty text included).
    explicit ResponseError(const QString &errorText);
    ResponseError(qint8 errorCode, const QString &errorText);

    bool isError() const { return m_errorCode != 0; }
    qint8 errorCode() const { return m_errorCode; }
    const QString &errorText() const { return m_errorText; }

    // Empty bytes for code 0; otherwise the bytes of the argument list [Int8 code, String text].
    QByteArray toByteArray() const;
    // The inverse, for any input. Bytes that hold no valid error form are logged and read as
    // an error (code 1), never as success.
    static ResponseError fromByteArray(const QByteArray &serialized);

    QString toString() const;

    bool operator==(const ResponseError &other) const = default;

private:
    qint8 m_errorCode = 0;
    QString m_errorText;
};

} // namespace client_server_protocol
