#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A self-signed certificate with an EC P-256 key, made for one test: issued to the common
// name, valid from notBeforeOffsetSeconds to notAfterOffsetSeconds around now.
struct ControlTestCertificate
{
    static ControlTestCertificate make(const QString &commonName, qint64 notBeforeOffsetSeconds = -3600,
        qint64 notAfterOffsetSeconds = 86400);

    bool isValid() const { return !certificatePem.isEmpty() && !keyPem.isEmpty(); }
    QSslCertificate certificate() const { return QSslCertificate(certificatePem, QSsl::Pem); }
    QSslKey key() const { return QSslKey(keyPem, QSsl::Ec, QSsl::Pem); }

    QByteArray certificatePem;
    QByteArray keyPem;
};
