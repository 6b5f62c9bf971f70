/*
 * Takes a new connection from the server's greeting to a logged-in session, one command per reply.
 * onNewSmtpLine hands each line to the handler of the current Waiting state; the handler calls
 * setState, which writes the next command and lands in the next Waiting state. With STARTTLS, EHLO
 * goes out twice, before and after the handshake. The final states are just signalled here, and
 * the socket decides what becomes of the connection.
 */
#include "impl/SmtpSessionEstablisher.h"

#include "impl/SmtpSocket.h"

#include <QDebug>
#include <QHostAddress>
#include <QSslSocket>
#include <QStringList>

namespace email_kit_impl {

SmtpSessionEstablisher::SmtpSessionEstablisher(SmtpSocket *socket)
    : QObject(socket)
    , m_socket(socket)
{
    connect(m_socket, &SmtpSocket::newSmtpLine, this, &SmtpSessionEstablisher::onNewSmtpLine);
    connect(m_socket->sslSocket(), &QSslSocket::encrypted, this, &SmtpSessionEstablisher::onEncrypted);
    const bool isSmtps = m_socket->config().protocol() != SmtpClientConfig::Smtp;
    qInfo().noquote() << QStringLiteral("Starting ")
            + (isSmtps ? QStringLiteral("SMTPS") : QStringLiteral("SMTP")) + QStringLiteral(" session...");
    // SMTPS encrypts before the greeting, so the state stays WaitingForGreeting through the
    // handshake. The socket must already count as Connected, or it ignores the call.
    if (isSmtps) {
        qInfo() << "Starting client encryption...";
        m_socket->startClientEncryption();
    }
}

QString SmtpSessionEstablisher::ehloDomain(const QString &host)
{
    QHostAddress address;
    if (!address.setAddress(host)) {
        return host;
    }
    // An address goes as an address literal (RFC 5321, section 4.1.3).
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        // The host "::1" becomes "[IPv6:::1]", while an IPv4 address gets the brackets alone.
        return QStringLiteral("[IPv6:") + address.toString() + QLatin1Char(']');
    }
    return QLatin1Char('[') + address.toString() + QLatin1Char(']');
}

void SmtpSessionEstablisher::setState(const State &state)
{
    if (state == m_state) {
        return;
    }
    m_state = state;
    switch (state) {
    case SendingEhlo:
        qInfo() << "Sending EHLO message...";
        // The EHLO after the handshake starts from an empty list, so extensions announced in plain
        // text cannot steer the login.
        m_extensions.clear();
        writeCommand("EHLO " + ehloDomain(m_socket->config().host()).toUtf8() + "\r\n", WaitingForEhloReply);
        break;
    case SendingStartTls:
        qInfo() << "Sending STARTTLS command...";
        writeCommand("STARTTLS\r\n", WaitingForStartTlsReply);
        break;
    case SendingAuthPlain: {
        qInfo() << "Starting AUTH PLAIN...";
        // An empty authorization identity, the user name and the password, parted by NUL bytes:
        // "a" and "b" give the bytes 0, a, 0, b, sent as "AGEAYg==".
        const QByteArray response
            = '\0' + m_socket->config().userName().toUtf8() + '\0' + m_socket->config().password().toUtf8();
        writeCommand("AUTH PLAIN " + response.toBase64() + "\r\n", WaitingForAuthReply);
        break;
    }
    case SendingAuthLogin:
        qInfo() << "Starting AUTH LOGIN...";
        writeCommand("AUTH LOGIN\r\n", WaitingForAuthLoginChallenge);
        break;
    case SendingAuthLoginUserName:
        qInfo() << "Sending AUTH LOGIN USERNAME credential";
        // Back to the same Waiting state, because the password is asked for with another 334. The
        // server's challenges thus set the order of the two credentials.
        writeCommand(
            m_socket->config().userName().toUtf8().toBase64() + "\r\n", WaitingForAuthLoginChallenge);
        break;
    case SendingAuthLoginPassword:
        qInfo() << "Sending AUTH LOGIN PASSWORD credential";
        // After the password a verdict is due instead of a challenge, so LOGIN joins PLAIN in
        // onAuthReply.
        writeCommand(m_socket->config().password().toUtf8().toBase64() + "\r\n", WaitingForAuthReply);
        break;
    case SessionReady:
    case AuthFailed:
    case StartTlsUnavailable:
    case SessionFailed:
        // The socket may destroy this object from here on.
        emit stateChanged();
        break;
    default:
        break;
    }
}

void SmtpSessionEstablisher::writeCommand(const QByteArray &command, State waitingState)
{
    m_socket->writeSessionCommand(command);
    // Set before the signal, so a receiver sees the Waiting state; the socket takes no action on
    // it.
    m_state = waitingState;
    emit stateChanged();
}

void SmtpSessionEstablisher::onNewSmtpLine(const SmtpLine &line)
{
    if (m_isStartTlsHandshakeRunning) {
        return;
    }
    switch (m_state) {
    case WaitingForGreeting:
        onGreeting(line);
        break;
    case WaitingForEhloReply:
        onEhloReply(line);
        break;
    case WaitingForStartTlsReply:
        onStartTlsReply(line);
        break;
    case WaitingForAuthLoginChallenge:
        onAuthLoginChallenge(line);
        break;
    case WaitingForAuthReply:
        onAuthReply(line);
        break;
    default:
        break;
    }
}

void SmtpSessionEstablisher::onGreeting(const SmtpLine &line)
{
    if (!line.isLastLine()) {
        return;
    }
    if (line.code() == 220) {
        setState(SendingEhlo);
        return;
    }
    qInfo().nospace() << "SMTP Server opening message failure, code: " << line.code();
    setState(SessionFailed);
}

void SmtpSessionEstablisher::onEhloReply(const SmtpLine &line)
{
    // Done before the test for the last line, since that line names an extension too. The first
    // line goes in as well, with the server's own name as its key. A repeated keyword replaces the
    // earlier value.
    m_extensions.insert(line.firstWord(), line.rest());
    if (!line.isLastLine()) {
        return;
    }
    if (line.code() != 250) {
        qWarning().nospace() << "SMTP EHLO failed, code: " << line.code();
        setState(SessionFailed);
        return;
    }
    qInfo().nospace() << "SMTP EHLO success. Available extensions: " << m_extensions;
    const SmtpClientConfig &config = m_socket->config();
    // STARTTLS is passed over for SMTPS, when plain text is allowed (even if the server offers
    // it), and when the link is already encrypted. Without that last test the second EHLO would
    // ask for STARTTLS again.
    if (config.protocol() != SmtpClientConfig::Smtp || config.isUnencryptedConnectionAllowed()
        || m_socket->sslSocket()->isEncrypted()) {
        chooseLogin();
    } else if (m_extensions.contains(QStringLiteral("STARTTLS"))) {
        setState(SendingStartTls);
    } else {
        qWarning()
            << "SMTP Server doesn't support STARTTLS, but Client (config) requires encrypted connection";
        setState(StartTlsUnavailable);
    }
}

void SmtpSessionEstablisher::chooseLogin()
{
    // "PLAIN LOGIN" becomes two entries and PLAIN wins, whatever the order. With no AUTH line the
    // list is empty and AUTH LOGIN is tried all the same.
    const QStringList mechanisms
        = m_extensions.value(QStringLiteral("AUTH")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    setState(mechanisms.contains(QStringLiteral("PLAIN")) ? SendingAuthPlain : SendingAuthLogin);
}

void SmtpSessionEstablisher::onStartTlsReply(const SmtpLine &line)
{
    if (!line.isLastLine()) {
        return;
    }
    if (line.code() != 220) {
        qWarning().nospace() << "SMTP STARTTLS procedure failed, code: " << line.code();
        setState(SessionFailed);
        return;
    }
    qInfo() << "Starting client encryption...";
    // Raised before the handshake starts, so that lines arriving meanwhile are ignored.
    // WaitingForGreeting is a mere resting place here: entering it writes nothing and emits
    // nothing.
    m_isStartTlsHandshakeRunning = true;
    setState(WaitingForGreeting);
    m_socket->startClientEncryption();
}

void SmtpSessionEstablisher::onEncrypted()
{
    // Under SMTPS the flag is down and the greeting, still to come, triggers EHLO. After STARTTLS
    // no new greeting follows, so EHLO has to be sent from here.
    if (!m_isStartTlsHandshakeRunning) {
        return;
    }
    m_isStartTlsHandshakeRunning = false;
    setState(SendingEhlo);
}

void SmtpSessionEstablisher::onAuthLoginChallenge(const SmtpLine &line)
{
    if (!line.isLastLine()) {
        return;
    }
    if (line.code() != 334) {
        qWarning().nospace() << "SMTP AUTH LOGIN procedure failed, code: " << line.code();
        setState(SessionFailed);
        return;
    }
    // "VXNlcm5hbWU6" decodes to "Username:", which matches by its start and without regard to
    // case. Base64 holds no white space, so the first word is the whole challenge.
    const QString challenge = QString::fromUtf8(QByteArray::fromBase64(line.firstWord().toLatin1()));
    if (challenge.startsWith(QStringLiteral("USERNAME"), Qt::CaseInsensitive)) {
        setState(SendingAuthLoginUserName);
    } else if (challenge.startsWith(QStringLiteral("PASSWORD"), Qt::CaseInsensitive)) {
        setState(SendingAuthLoginPassword);
    } else {
        qWarning().nospace() << "SMTP AUTH LOGIN procedure failed, server requested unknown credential: "
                             << challenge;
        setState(SessionFailed);
    }
}

void SmtpSessionEstablisher::onAuthReply(const SmtpLine &line)
{
    if (!line.isLastLine()) {
        return;
    }
    if (line.code() != 235) {
        qWarning().nospace() << "SMTP AUTH procedure failed, code: " << line.code();
        // Kept apart from SessionFailed so that the socket can report rejected credentials as an
        // authentication error, not a protocol error.
        setState(AuthFailed);
        return;
    }
    qInfo() << "SMTP session ready..";
    // The socket reacts by becoming Ready and releasing this object, so this stays the last
    // statement.
    setState(SessionReady);
}

} // namespace email_kit_impl
