#pragma once

#include <QList>
#include <QSslError>
#include <QString>

// Log texts of TLS errors.
class SslErrorUtil
{
public:
    SslErrorUtil() = delete;

    // The framework's enumerator name of the code ("NoError", "HostNameMismatch", ...);
    // a value the framework does not name gives its decimal number.
    static QString sslErrorName(QSslError::SslError error);
    // "QSslError[error=<name>, errorString=<text>]".
    static QString toString(const QSslError &error);
    // "{" + the items joined by ", " + "}".
    static QString listToString(const QList<QSslError> &errors);
};
