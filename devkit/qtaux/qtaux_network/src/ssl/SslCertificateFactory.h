#pragma once

#include "ssl/SslCertificate.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Makes server certificates: from PEM files, or self-signed. The errors list is optional;
// when given it is cleared first and receives one entry per problem. A failure gives the null
// SslCertificate.
class SslCertificateFactory
{
public:
    SslCertificateFactory() = delete;

    // The first certificate of the certificate file and the private key of the key file,
    // decrypted with the password unless it is empty (an empty password means "no password").
    // A key that does not belong to the certificate is a failure.
    static SslCertificate createFromFile(const QString &certificatePath, const QString &privateKeyPath,
        const QByteArray &privateKeyPassword, QList<QString> *errors);

    // A new RSA 4096 key and an X.509 version 3 server certificate for it, issued by itself,
    // valid from now for 94608000 seconds, signed with SHA-384: a random 16-byte serial
    // number; subject and issuer CN = the listen host when it is a host name, else the
    // machine's host name; subjectAltName with the listen host (its IP address, unless it is
    // the any-address, or its DNS name) and the machine's host name; basicConstraints CA:FALSE,
    // keyUsage digitalSignature and keyEncipherment, extendedKeyUsage serverAuth.
    static SslCertificate createSelfSigned(QList<QString> *errors, const QString &listenHost = QString());
};
