#pragma once

#include <QList>
#include <QObject>
#include <QSslError>

#include <QSslPreSharedKeyAuthenticator>
class QSslSocket;

// Logs at Debug what a TLS socket reports during its handshake; the handshake itself is not
// influenced. A child of the socket.
class SslSocketLogger : public QObject
{
    Q_OBJECT

public:
    explicit SslSocketLogger(QSslSocket *socket);

private slots:
    void onPeerVerifyError(const QSslError &error);
    void onSslErrors(const QList<QSslError> &errors);
    void onPreSharedKeyAuthenticationRequired(QSslPreSharedKeyAuthenticator *authenticator);
};
