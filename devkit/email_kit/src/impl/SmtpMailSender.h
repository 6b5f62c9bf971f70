#pragma once

#include "impl/MailMessageQueueItem.h"
#include "impl/SmtpLine.h"
#include "impl/SmtpSocket.h"

#include <QObject>

namespace email_kit_impl {

// Carries one message over a ready SMTP session: MAIL FROM, one RCPT TO per recipient, DATA
// and the MIME text, each step waiting for the server's reply. Ends in Sent or Failed; a
// refused command fails the message and leaves the session up for the next one (a transaction
// left open by the refusal is reset first).
class SmtpMailSender : public QObject
{
    Q_OBJECT

public:
    enum State : int {
        Idle = 0,
        SendingMailFrom = 1,
        WaitingForMailFromReply = 2,
        SendingRcptTo = 3,
        WaitingForRcptToReply = 4,
        SendingData = 5,
        WaitingForDataReply = 6,
        SendingContent = 7,
        WaitingForContentReply = 8,
        Sent = 9,
        Failed = 10,
        // After a refused RCPT TO or DATA the server still holds the transaction open: it is
        // reset before the message is reported failed, or the next MAIL FROM would be refused
        // as nested.
        SendingReset = 11,
        WaitingForResetReply = 12,
    };
    Q_ENUM(State)

    // Copies the item and writes MAIL FROM at once.
    SmtpMailSender(SmtpSocket *socket, const MailMessageQueueItem &item, QObject *parent);

    State state() const { return m_state; }
    // The server refused a command of this message: it is not to be sent again.
    bool isRefused() const { return m_isRefused; }

signals:
    // Emitted when Sent or Failed is entered and after each command has been written.
    void stateChanged();

public slots:
    void onNewSmtpLine(const email_kit_impl::SmtpLine &line);
    void setState(email_kit_impl::SmtpMailSender::State state);

private:
    void writeCommand(const QByteArray &command, State waitingState,
        SmtpSocket::ReplyWait replyWait = SmtpSocket::ReplyWait::FromWrite);
    // Moves on when the reply has the accepted code; otherwise logs and fails.
    void judgeReply(const SmtpLine &line, int acceptedCode, State nextState, const char *failureText);

    SmtpSocket *m_socket = nullptr;
    State m_state = Idle;
    MailMessageQueueItem m_item;
    int m_recipientIndex = 0;
    bool m_isRefused = false;
};

} // namespace email_kit_impl
