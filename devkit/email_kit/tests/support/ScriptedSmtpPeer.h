#pragma once

#include <QByteArray>
#include <QSslSocket>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <vector>

namespace email_kit_test {

// An SMTP server played by the test on 127.0.0.1: it greets, then hands every line it
// receives (without CR LF) to a handler that answers as the test wants. Between DATA's 354
// and the end-of-data line it collects the lines itself and passes only "." on.
class ScriptedSmtpPeer : public QTcpServer
{
    Q_OBJECT

public:
    struct Session
    {
        QSslSocket *socket = nullptr;
        // Every byte received, decrypted; "[TLS]\r\n" marks where the handshake finished.
        QByteArray transcript;
        // The message content of the last DATA, as received (dots not unstuffed).
        QByteArray data;
        bool isInData = false;
        QByteArray pending;

        void send(const QByteArray &bytes) const;
        // Sends the bytes, then starts the server side of TLS.
        void sendAndStartTls(const QByteArray &bytes) const;
        void close() const;
    };
    using LineHandler = std::function<void(Session &session, const QByteArray &line)>;

    explicit ScriptedSmtpPeer(QObject *parent = nullptr);
    ~ScriptedSmtpPeer() override;

    // Listens on 127.0.0.1 and a free port.
    bool start();

    // Sent when a client connects; "220 peer.test ready\r\n" unless changed, nothing when empty.
    void setGreeting(const QByteArray &greeting) { m_greeting = greeting; }
    // The certificate for STARTTLS and for immediate TLS.
    void setCertificate(const QString &certificatePath, const QString &keyPath);
    // TLS from the first byte (SMTPS).
    void setImmediateTls(bool isImmediateTls) { m_isImmediateTls = isImmediateTls; }
    void setLineHandler(const LineHandler &handler) { m_lineHandler = handler; }

    int sessionCount() const { return int(m_sessions.size()); }
    Session &session(int index) { return *m_sessions.at(index); }

    // A server that accepts everything: EHLO offers AUTH PLAIN LOGIN (and STARTTLS while
    // plain, when the peer has a certificate), log-ins, MAIL, RCPT and DATA get their
    // positive codes (RSET too), QUIT gets 221 and a close, anything else 500.
    void standardReply(Session &session, const QByteArray &line) const;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void onReadyRead(Session *session);

    QByteArray m_greeting = "220 peer.test ready\r\n";
    QString m_certificatePath;
    QString m_keyPath;
    bool m_isImmediateTls = false;
    LineHandler m_lineHandler;
    std::vector<std::unique_ptr<Session>> m_sessions;
};

} // namespace email_kit_test
