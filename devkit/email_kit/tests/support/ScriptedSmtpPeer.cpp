/*
 * Plays the server side of SMTP over sockets that can switch to TLS. incomingConnection() makes a
 * Session for each client, onReadyRead() cuts its bytes into lines, and m_lineHandler answers
 * them, with standardReply() as the default. The two share isInData: standardReply() sets it on
 * DATA, and onReadyRead() clears it at the end-of-data line. Certificate, greeting and TLS mode
 * are read on connection, so they must be set before the client connects.
 */
#include "support/ScriptedSmtpPeer.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

namespace email_kit_test {

void ScriptedSmtpPeer::Session::send(const QByteArray &bytes) const
{
    socket->write(bytes);
}

// The reply has to leave in clear text, because the client waits for it before starting its
// handshake. flush() pushes it out before encryption begins.
void ScriptedSmtpPeer::Session::sendAndStartTls(const QByteArray &bytes) const
{
    socket->write(bytes);
    socket->flush();
    socket->startServerEncryption();
}

void ScriptedSmtpPeer::Session::close() const
{
    socket->disconnectFromHost();
}

ScriptedSmtpPeer::ScriptedSmtpPeer(QObject *parent)
    : QTcpServer(parent)
{
    m_lineHandler = [this](Session &session, const QByteArray &line) { standardReply(session, line); };
}

// The sockets are children of this object and are deleted by the base class, after m_sessions is
// gone. Cutting their signals first keeps the lambdas from reaching a freed Session.
ScriptedSmtpPeer::~ScriptedSmtpPeer()
{
    for (const std::unique_ptr<Session> &session : m_sessions) {
        session->socket->disconnect();
    }
}

bool ScriptedSmtpPeer::start()
{
    return listen(QHostAddress::LocalHost, 0);
}

void ScriptedSmtpPeer::setCertificate(const QString &certificatePath, const QString &keyPath)
{
    m_certificatePath = certificatePath;
    m_keyPath = keyPath;
}

void ScriptedSmtpPeer::incomingConnection(qintptr socketDescriptor)
{
    auto session = std::make_unique<Session>();
    // The lambdas keep this pointer. It stays valid when the unique_ptr moves and the vector
    // grows, since the Session itself does not move.
    Session *sessionPointer = session.get();
    session->socket = new QSslSocket(this);
    session->socket->setSocketDescriptor(socketDescriptor);
    if (!m_certificatePath.isEmpty()) {
        QFile keyFile(m_keyPath);
        keyFile.open(QIODevice::ReadOnly);
        session->socket->setLocalCertificate(QSslCertificate::fromPath(m_certificatePath).value(0));
        session->socket->setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    }
    connect(session->socket, &QSslSocket::readyRead, this,
        [this, sessionPointer] { onReadyRead(sessionPointer); });
    connect(session->socket, &QSslSocket::encrypted, this,
        [sessionPointer] { sessionPointer->transcript.append("[TLS]\r\n"); });
    // Handshake failures are the client's to report.
    connect(session->socket, qOverload<const QList<QSslError> &>(&QSslSocket::sslErrors), this, [] {});
    // Sessions are not removed on disconnect, so transcripts stay readable and closed connections
    // still count in sessionCount().
    m_sessions.push_back(std::move(session));
    if (m_isImmediateTls) {
        sessionPointer->socket->startServerEncryption();
    }
    if (!m_greeting.isEmpty()) {
        // Written before the handshake ends, it is sent encrypted once it has.
        sessionPointer->send(m_greeting);
    }
}

void ScriptedSmtpPeer::onReadyRead(Session *session)
{
    const QByteArray bytes = session->socket->readAll();
    session->transcript.append(bytes);
    session->pending.append(bytes);
    qsizetype lineFeed = 0;
    // One read may hold several lines or part of one. "EHLO a\r\nMA" passes on "EHLO a" and leaves
    // "MA" pending for the next read.
    while ((lineFeed = session->pending.indexOf('\n')) >= 0) {
        QByteArray line = session->pending.left(lineFeed + 1);
        session->pending.remove(0, lineFeed + 1);
        if (session->isInData) {
            // The comparison includes the line ending, so only a dot with CR LF ends the data;
            // ".\n" is stored as content. The ending dot falls through to the handler, which
            // answers it.
            if (line != ".\r\n") {
                session->data.append(line);
                continue;
            }
            session->isInData = false;
        }
        line.chop(line.endsWith("\r\n") ? 2 : 1);
        m_lineHandler(*session, line);
    }
}

// A handler of the test's own can call this for lines it does not treat specially. If it answers
// DATA itself, it must set isInData, or the message lines reach it as commands.
void ScriptedSmtpPeer::standardReply(Session &session, const QByteArray &line) const
{
    const qsizetype space = line.indexOf(' ');
    const QByteArray command = (space < 0 ? line : line.left(space)).toUpper();
    if (command == "EHLO") {
        const bool offersStartTls = !m_certificatePath.isEmpty() && !session.socket->isEncrypted();
        session.send("250-peer.test\r\n" + QByteArray(offersStartTls ? "250-STARTTLS\r\n" : "")
            + "250 AUTH PLAIN LOGIN\r\n");
    } else if (command == "STARTTLS") {
        session.sendAndStartTls("220 Go ahead\r\n");
    } else if (command == "AUTH") {
        session.send(line.startsWith("AUTH LOGIN") ? "334 VXNlcm5hbWU6\r\n" : "235 Authenticated\r\n");
    } else if (command == "MAIL" || command == "RCPT" || command == "RSET") {
        session.send("250 OK\r\n");
    } else if (command == "DATA") {
        session.data.clear();
        // Set while the DATA line is being handled, so message lines already waiting in pending
        // are collected too.
        session.isInData = true;
        session.send("354 End data with <CR><LF>.<CR><LF>\r\n");
    } else if (line == ".") {
        session.send("250 Queued\r\n");
    } else if (command == "QUIT") {
        session.send("221 Bye\r\n");
        session.close();
    } else {
        session.send("500 Unrecognised\r\n");
    }
}

} // namespace email_kit_test
