#include "session/UserSessionExpirer.h"

#include "SorbelServer.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "timers/GreenTimer.h"

#include <QDateTime>
#include <QDebug>

UserSessionExpirer::UserSessionExpirer(UserSession *session)
    : QObject(session)
    , m_session(session)
    , m_lastActivityUtcMillis(QDateTime::currentMSecsSinceEpoch())
{
    if (session->server() != nullptr)
        m_expireTimeoutInMillis
            = UserSession::expireTimeoutInMillis(session->clientType(), session->server()->config());
    if (m_expireTimeoutInMillis == -1)
        return;

    m_timer = new GreenTimer(this);
    connect(m_timer, &GreenTimer::timeout, this, &UserSessionExpirer::onExpireTimeout);
    m_timer->setInterval(qMax<qint64>(0, m_expireTimeoutInMillis));
    m_timer->setSingleShot(true);
    m_timer->start();
}

void UserSessionExpirer::touch()
{
    m_lastActivityUtcMillis = QDateTime::currentMSecsSinceEpoch();
    if (m_timer != nullptr)
        m_timer->start();
    // The most recently used of its kind: the last to give way to a newer session.
    if (SorbelServer *server = m_session->server(); server != nullptr && server->userSessionPool() != nullptr)
        server->userSessionPool()->useUserSession(m_session);
}

void UserSessionExpirer::startFrom(qint64 lastActivityUtcMillis)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_lastActivityUtcMillis = qMin(lastActivityUtcMillis, now);
    if (m_timer == nullptr)
        return;
    const qint64 elapsed = now - m_lastActivityUtcMillis;
    m_timer->start(qMax<qint64>(0, m_expireTimeoutInMillis - elapsed));
    // Later touches count the full time-out again.
    m_timer->setInterval(qMax<qint64>(0, m_expireTimeoutInMillis));
}

bool UserSessionExpirer::isCounting() const
{
    return m_timer != nullptr && m_timer->isActive();
}

void UserSessionExpirer::onExpireTimeout()
{
    qDebug().noquote() << "The" << m_session->clientType().name()
                       << "client UserSession will be deleted because it has expired by timeout.";
    m_session->deleteLater();
}
