/*
 * Collects the losses of one event-loop turn into a single queued warning.
 */
#include "impl/MissingAccessTokenLog.h"

#include <QDebug>
#include <QMetaObject>
#include <QObject>

namespace push_notification_sender_impl {

MissingAccessTokenLog::MissingAccessTokenLog(const QString &service, QObject *context)
    : m_service(service)
    , m_context(context)
{ }

void MissingAccessTokenLog::countLostPush()
{
    // Only the step from 0 to 1 queues a write: three losses in one turn give one line ending in
    // 3.
    if (m_lostPushes++ == 0)
        QMetaObject::invokeMethod(
            m_context, [this] { write(); }, Qt::QueuedConnection);
}

void MissingAccessTokenLog::write()
{
    QString text = m_service + QStringLiteral(" access token is empty, cannot send push notification");
    if (m_lostPushes > 1)
        text += QStringLiteral("; pushes not sent: %1").arg(m_lostPushes);
    // Back to zero, so that the next loss queues a new line.
    m_lostPushes = 0;
    qWarning().noquote() << text;
}

} // namespace push_notification_sender_impl
