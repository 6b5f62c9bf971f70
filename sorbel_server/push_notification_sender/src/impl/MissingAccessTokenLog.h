#pragma once

#include <QString>
#include <QtGlobal>

class QObject;

namespace push_notification_sender_impl {

// Tells the pushes that a push service's client could not send for want of an access token in
// one Warning line per turn of the event loop, not one each: the first loss of a turn queues
// the line, which carries the count of the turn's losses when there was more than one. Main
// thread only.
class MissingAccessTokenLog
{
public:
    // The service's name begins the line ("FCM", "APNs"); the queued line dies with the context.
    MissingAccessTokenLog(const QString &service, QObject *context);

    void countLostPush();

private:
    void write();

    QString m_service;
    QObject *m_context = nullptr;
    qint64 m_lostPushes = 0;
};

} // namespace push_notification_sender_impl
