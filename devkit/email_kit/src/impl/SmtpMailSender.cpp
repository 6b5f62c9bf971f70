/*
 * Walks one message through an SMTP transaction as a state machine. setState writes the command of
 * a Sending state through writeCommand, which moves on to the matching Waiting state. The last
 * line of the server's reply then reaches onNewSmtpLine, and judgeReply picks the next step or the
 * failure path. The constructor already writes MAIL FROM, so the socket must be Ready by then: it
 * drops what is written in another state.
 */
#include "impl/SmtpMailSender.h"

#include "impl/MimeMessageBuilder.h"
#include "impl/SmtpSocket.h"

#include <QDateTime>
#include <QDebug>

namespace email_kit_impl {

SmtpMailSender::SmtpMailSender(SmtpSocket *socket, const MailMessageQueueItem &item, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_item(item)
{
    connect(m_socket, &SmtpSocket::newSmtpLine, this, &SmtpMailSender::onNewSmtpLine);
    setState(SendingMailFrom);
}

void SmtpMailSender::setState(State state)
{
    if (state == m_state) {
        return;
    }
    m_state = state;
    const EmailMessage &message = m_item.mailMessage();
    switch (state) {
    case SendingMailFrom:
        writeCommand("MAIL FROM: <" + message.from().address().toUtf8() + ">\r\n", WaitingForMailFromReply);
        break;
    case SendingRcptTo: {
        if (m_recipientIndex >= message.to().size()) {
            // The client refuses messages without recipients, so this is never reached from
            // its queue; were it reached, the transaction that MAIL FROM opened is reset.
            qWarning() << "Mail message without recipients, transaction reset";
            m_isRefused = true;
            setState(SendingReset);
            break;
        }
        const QByteArray address = message.to().at(m_recipientIndex).address().toUtf8();
        // Advanced before the reply arrives, so onNewSmtpLine compares the number of recipients
        // already named: with two, 1 leads to another RCPT TO and 2 to DATA.
        ++m_recipientIndex;
        writeCommand("RCPT TO: <" + address + ">\r\n", WaitingForRcptToReply);
        break;
    }
    case SendingData:
        writeCommand("DATA\r\n", WaitingForDataReply);
        break;
    case SendingContent:
        // A long text may take longer to upload than a reply may take to come, hence the wait that
        // counts from the last byte written.
        writeCommand(MimeMessageBuilder::build(
                         message, QDateTime::currentDateTime(), MimeMessageBuilder::newBoundary()),
            WaitingForContentReply, SmtpSocket::ReplyWait::FromLastByteWritten);
        break;
    case SendingReset:
        writeCommand("RSET\r\n", WaitingForResetReply);
        break;
    case Sent:
    case Failed:
        // The client may destroy this object from here on.
        emit stateChanged();
        break;
    default:
        break;
    }
}

void SmtpMailSender::writeCommand(
    const QByteArray &command, State waitingState, SmtpSocket::ReplyWait replyWait)
{
    m_socket->write(command, replyWait);
    // Set directly, as there is no command to write for a Waiting state. It also lets the next
    // RCPT TO pass setState's check for an unchanged state.
    m_state = waitingState;
    emit stateChanged();
}

void SmtpMailSender::onNewSmtpLine(const SmtpLine &line)
{
    if (!line.isLastLine()) {
        return;
    }
    switch (m_state) {
    case WaitingForMailFromReply:
        judgeReply(line, 250, SendingRcptTo, "SMTP Server MAIL FROM command failed, code: ");
        break;
    case WaitingForRcptToReply:
        judgeReply(line, 250,
            m_recipientIndex < m_item.mailMessage().to().size() ? SendingRcptTo : SendingData,
            "SMTP Server RECEIPT TO command failed, code: ");
        break;
    case WaitingForDataReply:
        judgeReply(line, 354, SendingContent, "SMTP Server DATA command failed, code: ");
        break;
    case WaitingForContentReply:
        judgeReply(line, 250, Sent, "SMTP Server CONTENT sending failed, code: ");
        break;
    case WaitingForResetReply:
        if (line.code() != 250) {
            qInfo().nospace() << "SMTP Server RSET command failed, code: " << line.code();
        }
        // The message has failed whatever the server answers to RSET; another code is just logged.
        setState(Failed);
        break;
    default:
        break;
    }
}

void SmtpMailSender::judgeReply(
    const SmtpLine &line, int acceptedCode, State nextState, const char *failureText)
{
    if (line.code() == acceptedCode) {
        setState(nextState);
        return;
    }
    qInfo().nospace() << failureText << line.code();
    // Set before setState, whose signal may lead a receiver to read it or to destroy this object.
    // For the same reason nothing may touch a member after that call.
    m_isRefused = true;
    // A refused MAIL FROM opened no transaction, and the reply to the content closes it. One
    // refused recipient fails the whole message, even if earlier ones were accepted.
    const bool isTransactionOpen = m_state == WaitingForRcptToReply || m_state == WaitingForDataReply;
    setState(isTransactionOpen ? SendingReset : Failed);
}

} // namespace email_kit_impl
