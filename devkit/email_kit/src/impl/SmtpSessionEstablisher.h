#pragma once

#include "impl/SmtpLine.h"

#include <QMap>
#include <QObject>
#include <QString>

namespace email_kit_impl {

class SmtpSocket;

// Turns a fresh connection of an SmtpSocket into a session in which mail may be sent: waits
// for the greeting, sends EHLO, brings in TLS (at once for SMTPS, through STARTTLS otherwise,
// unless an unencrypted session is allowed) and logs in with AUTH PLAIN or AUTH LOGIN.
//
// After the server's 220 to STARTTLS nothing received is acted on until the TLS handshake has
// finished, so lines injected in plain text cannot advance the set-up.
class SmtpSessionEstablisher : public QObject
{
    Q_OBJECT

public:
    enum State : int {
        WaitingForGreeting = 0,
        SendingEhlo = 1,
        WaitingForEhloReply = 2,
        SendingStartTls = 3,
        WaitingForStartTlsReply = 4,
        SendingAuthPlain = 5,
        SendingAuthLogin = 6,
        WaitingForAuthLoginChallenge = 7,
        SendingAuthLoginUserName = 8,
        SendingAuthLoginPassword = 9,
        WaitingForAuthReply = 10,
        SessionReady = 11,
        AuthFailed = 12,
        StartTlsUnavailable = 13,
        SessionFailed = 14,
    };
    Q_ENUM(State)

    // A child of the socket, created when its TCP connection is up.
    explicit SmtpSessionEstablisher(SmtpSocket *socket);

    State state() const { return m_state; }
    // The last EHLO reply: each line's first word mapped to the rest of the line.
    const QMap<QString, QString> &extensions() const { return m_extensions; }

    // What EHLO names for the configured host: a name as it is, an IP address as an address
    // literal ("[192.0.2.1]", "[IPv6:2001:db8::1]").
    static QString ehloDomain(const QString &host);

signals:
    // Emitted when a final state is entered and after each command has been written.
    void stateChanged();

public slots:
    void onNewSmtpLine(const email_kit_impl::SmtpLine &line);
    void setState(const email_kit_impl::SmtpSessionEstablisher::State &state);

private slots:
    void onEncrypted();

private:
    void writeCommand(const QByteArray &command, State waitingState);
    void chooseLogin();
    void onGreeting(const SmtpLine &line);
    void onEhloReply(const SmtpLine &line);
    void onStartTlsReply(const SmtpLine &line);
    void onAuthLoginChallenge(const SmtpLine &line);
    void onAuthReply(const SmtpLine &line);

    SmtpSocket *m_socket = nullptr;
    State m_state = WaitingForGreeting;
    QMap<QString, QString> m_extensions;
    // Between the server's 220 to STARTTLS and the end of the handshake.
    bool m_isStartTlsHandshakeRunning = false;
};

} // namespace email_kit_impl
