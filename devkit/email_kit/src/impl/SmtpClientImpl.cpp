/*
 * Sends queued messages one at a time over a single socket. processQueue starts a SmtpMailSender
 * for the oldest waiting item when the socket is Ready and no sender exists; state changes of the
 * sender and the socket then finish the item or put it back. While in transfer, the item lives in
 * m_currentItem, outside m_queue. A receiver of mailMessageSendingFinished may delete this client
 * or call send, so members are settled before each emit and a QPointer is tested before they are
 * used again.
 */
#include "impl/SmtpClientImpl.h"

#include "impl/MailMessageChecker.h"
#include "impl/MailMessageQueueBackupper.h"
#include "impl/SmtpMailSender.h"
#include "impl/SmtpSocket.h"

#include <QDebug>
#include <QPointer>

#include <utility>

namespace email_kit_impl {

SmtpClientImpl::SmtpClientImpl(
    const SmtpClientConfig &config, const QString &sessionName, const SmtpTimings &timings, QObject *parent)
    : SmtpClient(parent)
    , m_config(config)
    , m_sessionName(sessionName)
    , m_queue(MailMessageQueueBackupper::restore(sessionName))
    , m_socket(new SmtpSocket(config, timings, this))
{
    // Messages restored into m_queue need no start of their own: the first change to Ready calls
    // processQueue.
    connect(m_socket, &SmtpSocket::stateChanged, this, &SmtpClientImpl::onSmtpSocketStateChanged);
}

SmtpClientImpl::~SmtpClientImpl()
{
    MailMessageQueueBackupper::backup(m_sessionName, m_queue);
    // Nothing reaches this object's receivers any more; the socket says QUIT as it goes.
    if (m_mailSender != nullptr) {
        // The sender was given m_socket, so it is deleted first. Disconnecting before each delete
        // keeps a state change during destruction from calling the slots of this object.
        m_mailSender->disconnect(this);
        delete m_mailSender;
        m_mailSender = nullptr;
    }
    m_socket->disconnect(this);
    delete m_socket;
    m_socket = nullptr;
}

// False means that the message was not queued and no signal will follow for it. True means
// accepted, not delivered: the outcome comes through mailMessageSendingFinished.
bool SmtpClientImpl::send(const EmailMessage &message, const QString &mailTag)
{
    if (message.isNull()) {
        qWarning() << "Mail message is null";
        return false;
    }
    if (m_config.isNull()) {
        qCritical() << "SMTP config is is null";
        return false;
    }
    const QString problem = MailMessageChecker::problem(message);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Mail message refused:" << problem;
        return false;
    }
    m_queue.append(MailMessageQueueItem(message, mailTag));
    processQueue();
    if (m_socket->hasGivenUp()) {
        // Still one outcome for the message, from the next turn, not inside send.
        QMetaObject::invokeMethod(this, &SmtpClientImpl::failQueueIfGivenUp, Qt::QueuedConnection);
    }
    return true;
}

void SmtpClientImpl::processQueue()
{
    // A non-null m_mailSender marks a transfer in progress. With these tests the function may be
    // called at any moment, and does nothing at a wrong one.
    if (m_socket->state() != SmtpSocket::Ready || m_mailSender != nullptr || m_queue.isEmpty()) {
        return;
    }
    m_currentItem = m_queue.takeFirst();
    m_mailSender = new SmtpMailSender(m_socket, m_currentItem, this);
    connect(m_mailSender, &SmtpMailSender::stateChanged, this, &SmtpClientImpl::onSmtpMailSenderStateChanged);
}

void SmtpClientImpl::onSmtpMailSenderStateChanged()
{
    if (m_mailSender == nullptr) {
        return;
    }
    const SmtpMailSender::State state = m_mailSender->state();
    // Other states are steps of a transfer still running; Sent and Failed end it.
    if (state != SmtpMailSender::Sent && state != SmtpMailSender::Failed) {
        return;
    }
    // The tag is copied because the item is cleared before the emit. A receiver that calls send
    // then finds no sender in place, so the next transfer can start from inside the signal; the
    // processQueue below then sees that sender and returns.
    const QString mailTag = m_currentItem.mailTag();
    m_currentItem = MailMessageQueueItem();
    releaseMailSender();
    const QPointer<SmtpClientImpl> self(this);
    emit mailMessageSendingFinished(
        mailTag, state == SmtpMailSender::Sent ? SmtpClientError::NoError : SmtpClientError::SmtpServerError);
    if (self) {
        processQueue();
    }
}

void SmtpClientImpl::onSmtpSocketStateChanged()
{
    if (m_socket->state() == SmtpSocket::Ready) {
        processQueue();
        return;
    }
    // A sender still present in a state other than Ready means that its session was lost. What it
    // had reached decides: a refusal is reported, an unfinished transfer is tried again or given
    // up.
    if (m_mailSender != nullptr) {
        const bool isRefused = m_mailSender->isRefused();
        const bool isSent = m_mailSender->state() == SmtpMailSender::Sent;
        const MailMessageQueueItem interrupted = std::exchange(m_currentItem, MailMessageQueueItem());
        releaseMailSender();
        if (isRefused) {
            // Lost while resetting the refused transaction: the refusal stands.
            const QPointer<SmtpClientImpl> self(this);
            emit mailMessageSendingFinished(interrupted.mailTag(), SmtpClientError::SmtpServerError);
            if (!self) {
                return;
            }
        } else if (!isSent) {
            MailMessageQueueItem retried = interrupted;
            retried.countInterruptedTransfer();
            // The count already includes this interruption: with MaxTransferAttempts at 5, the
            // first four put the message back and the fifth gives it up.
            if (retried.interruptedTransfers() >= MaxTransferAttempts) {
                qWarning().nospace() << "Mail message given up after " << retried.interruptedTransfers()
                                     << " interrupted transfers to: " << m_config.hostPort();
                // The socket may hold no error at this point; ConnectionError then stands in, so
                // that the report still names a failure.
                const SmtpClientError error = m_socket->error().isNull()
                    ? SmtpClientError(SmtpClientError::ConnectionError)
                    : m_socket->error().toSmtpClientError();
                const QPointer<SmtpClientImpl> self(this);
                emit mailMessageSendingFinished(retried.mailTag(), error);
                if (!self) {
                    return;
                }
            } else {
                // Sent again, from MAIL FROM, on the next session.
                m_queue.prepend(retried);
                // The argument is this message's own count, from 1 to 4, and not a count of the
                // socket's failures.
                m_socket->backOffReconnect(retried.interruptedTransfers());
            }
        }
    }
    // This comes after the item was put back, so if the socket has given up, the interrupted
    // message fails together with the waiting ones.
    failQueueIfGivenUp();
}

void SmtpClientImpl::failQueueIfGivenUp()
{
    if (!m_socket->hasGivenUp() || m_queue.isEmpty()) {
        return;
    }
    const SmtpClientError error = m_socket->error().toSmtpClientError();
    // The queue is emptied before the first emit. A message that a receiver sends meanwhile lands
    // in the new m_queue, not in the list being walked, and gets its outcome from the call that
    // send schedules.
    const MailMessageQueue failed = std::exchange(m_queue, MailMessageQueue());
    const QPointer<SmtpClientImpl> self(this);
    for (const MailMessageQueueItem &item : failed) {
        emit mailMessageSendingFinished(item.mailTag(), error);
        if (!self) {
            return;
        }
    }
}

void SmtpClientImpl::releaseMailSender()
{
    // It may be emitting the signal that brought us here: it goes on the next turn.
    m_mailSender->disconnect();
    // The line above cuts the sender's own signals; this one cuts the socket's signals to it, so a
    // sender waiting for deletion no longer reacts to the session of its successor.
    disconnect(m_socket, nullptr, m_mailSender, nullptr);
    m_mailSender->deleteLater();
    m_mailSender = nullptr;
}

} // namespace email_kit_impl
