#pragma once

#include "EmailMessage.h"
#include "SmtpClientConfig.h"
#include "SmtpClientError.h"

#include <QObject>
#include <QString>

// Sends e-mail messages through one SMTP server: keeps one session to it, queues the
// messages, sends them one at a time and reports the outcome of each with
// mailMessageSendingFinished. Messages still waiting when the client is destroyed are kept
// in a backup file named after the session name and sent first by the next client of that
// name (an empty session name keeps no backup).
class SmtpClient : public QObject
{
    Q_OBJECT

public:
    // The first connection starts on the next event-loop turn, so connecting the signal
    // right after creation sees every outcome.
    static SmtpClient *create(const SmtpClientConfig &config, const QString &sessionName, QObject *parent);

    virtual const SmtpClientConfig &config() const = 0;
    virtual const QString &sessionName() const = 0;
    // Queues a copy of the message and returns true, or refuses it (null message, null
    // configuration, no recipient, an address or content type that could add commands or
    // headers) and returns false. The outcome of a queued message comes later, once.
    virtual bool send(const EmailMessage &message, const QString &mailTag) = 0;

signals:
    // One message left the client: sent (NoError) or given up. A receiver must not destroy
    // the client inside the notification; it may schedule its deletion.
    void mailMessageSendingFinished(const QString &mailTag, SmtpClientError error);

protected:
    explicit SmtpClient(QObject *parent);
};
