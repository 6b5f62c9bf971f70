#pragma once

#include "prime/HostPort.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QSslCertificate>
#include <QString>

class QTcpSocket;

// The answer to a plain-HTTP request whose whole answer is the redirect to TLS (or, without a
// usable Host field, the refusal 400), given where the request was detected: it needs only the
// request head, the listen address and the certificate's name, so the web server's thread
// never sees such a connection. The connection gets this one answer and is closed after it
// (a client sent to https opens a new connection anyway), so the bytes are those the web
// server writes for the same request when it closes the connection: its status line and
// fields in its order, "Connection: close" and "Content-Length: 0", whatever the request's
// Connection field asks.
//
// A head it does not read exactly as the web server would (a body or a field that announces
// one, an Expect field, bytes past ASCII, more fields than a browser sends, a line without
// CR LF) is not answered: the web server takes it, as any request. Immutable: shared by the
// detection threads.
class PlainHttpRedirect
{
public:
    // Fields with a request head beyond this many go to the web server.
    static constexpr int MaxFieldCount = 64;

    // listenHostPort: the address the server was told to listen on; certificate: the
    // server's, whose name the redirect names when the listen address is every address.
    PlainHttpRedirect(const HostPort &listenHostPort, const QSslCertificate &certificate);

    // The answer to the socket's complete request head, peeked at; empty when the web server is
    // to answer it (or the head is not complete).
    QByteArray answerFor(QTcpSocket *socket) const;
    // The answer to a complete request head (up to and with its blank line) that came to
    // localAddress:localPort; empty when the web server is to answer it.
    QByteArray answerTo(QByteArrayView head, const QHostAddress &localAddress, quint16 localPort) const;

    // A Host field value the server accepts: a name or an address, with a port or without.
    static bool isValidHost(const QString &host, QString *port = nullptr);
    // The name the server goes by in its redirects: the host it was told to listen on, unless
    // that is every address; else the name its certificate is made out to; else the address
    // the connection reached.
    static QString ownHostName(
        const QString &listenHost, const QSslCertificate &certificate, const QHostAddress &localAddress);

private:
    HostPort m_listenHostPort;
    // The own name when it does not depend on the connection; empty when it does.
    QString m_fixedHostName;
};
