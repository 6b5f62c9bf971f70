#pragma once

#include "SmtpClient.h"
#include "impl/MailMessageQueueItem.h"
#include "impl/SmtpTimings.h"

namespace email_kit_impl {

class SmtpMailSender;
class SmtpSocket;

class SmtpClientImpl : public SmtpClient
{
    Q_OBJECT

public:
    // A message whose transfer a lost connection cuts short this many times is given up
    // with the connection's error; the reconnections between its attempts back off.
    static constexpr int MaxTransferAttempts = 5;

    // Takes over the backup of an earlier client of the same session name, and connects on
    // the next event-loop turn.
    SmtpClientImpl(const SmtpClientConfig &config, const QString &sessionName, const SmtpTimings &timings,
        QObject *parent);
    // Backs up the waiting messages (not the one in transfer); no signal is emitted.
    ~SmtpClientImpl() override;

    const SmtpClientConfig &config() const override { return m_config; }
    const QString &sessionName() const override { return m_sessionName; }
    bool send(const EmailMessage &message, const QString &mailTag) override;

private slots:
    void onSmtpSocketStateChanged();
    void onSmtpMailSenderStateChanged();
    // Gives every waiting message the socket's error once the socket has given up.
    void failQueueIfGivenUp();

private:
    void processQueue();
    void releaseMailSender();

    SmtpClientConfig m_config;
    QString m_sessionName;
    MailMessageQueue m_queue;
    MailMessageQueueItem m_currentItem;
    SmtpSocket *m_socket = nullptr;
    SmtpMailSender *m_mailSender = nullptr;
};

} // namespace email_kit_impl
