/*
 * Writes a TLS socket's handshake reports to the debug log. Creating the logger is enough: the
 * constructor connects its slots, and as the socket's child it is deleted with it.
 */
#include "ssl/SslSocketLogger.h"

#include <QDebug>
#include <QSslSocket>

SslSocketLogger::SslSocketLogger(QSslSocket *socket)
    : QObject(socket)
{
    connect(socket, &QSslSocket::peerVerifyError, this, &SslSocketLogger::onPeerVerifyError);
    connect(socket, &QSslSocket::sslErrors, this, &SslSocketLogger::onSslErrors);
    connect(socket, &QSslSocket::preSharedKeyAuthenticationRequired, this,
        &SslSocketLogger::onPreSharedKeyAuthenticationRequired);
}

void SslSocketLogger::onPeerVerifyError(const QSslError &error)
{
    qDebug() << error;
}

void SslSocketLogger::onSslErrors(const QList<QSslError> &errors)
{
    for (const QSslError &error : errors)
        qDebug() << error;
}

// The authenticator is ignored, so no pre-shared key is supplied here.
void SslSocketLogger::onPreSharedKeyAuthenticationRequired(QSslPreSharedKeyAuthenticator *)
{
    qDebug() << "SslSocketLogger::onPreSharedKeyAuthenticationRequired";
}
