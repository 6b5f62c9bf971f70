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
// never sees such a connection. The bytes are those the web server writes for the same
// request: its status line and fields in its order, "Content-Length: 0", and "Connection:
// close" unless the request asked to be kept alive.
//
// A head it does not read exactly as the web server would (a body or a field that announces
// one, an Expect field, bytes past ASCII, more fields than a browser sends, a line without
// CR LF) is not answered: the web server takes it, as any request. Immutable: shared by the
// detection threads.
class PlainHttpRedirect
{
public:
    enum class Outcome {
        // Not answered here: the connection goes on to the web server.
        NotAnswered,
        // Answered; the request asked to be kept alive and the next one may follow.
        KeptOpen,
        // Answered, and the connection is to close once the answer is sent.
        Closed,
    };

    // Fields with a request head beyond this many go to the web server.
    static constexpr int MaxFieldCount = 64;

    // listenHostPort: the address the server was told to listen on; certificate: the
    // server's, whose name the redirect names when the listen address is every address.
    PlainHttpRedirect(const HostPort &listenHostPort, const QSslCertificate &certificate);

    // Peeks at the socket's complete request head; when it answers, writes the answer and
    // takes the head from the socket.
    Outcome answer(QTcpSocket *socket) const;
    // The answer to a complete request head (up to and with its blank line) that came to
    // localAddress:localPort; empty when the web server is to answer it. *keepAlive tells
    // whether the connection stays open after it.
    QByteArray answerTo(
        QByteArrayView head, const QHostAddress &localAddress, quint16 localPort, bool *keepAlive) const;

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
