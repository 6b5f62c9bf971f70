/*
 * Counts down the life of one session. The constructor, touch and startFrom set the deadline
 * through expireIn, which swaps the expirer's single entry in the thread's UserSessionExpiryQueue.
 * The queue clears m_entry before it calls onExpireTimeout, which deletes the session later. Last
 * activity is wall-clock time and can be restored from a snapshot, while deadlines run on the
 * queue's monotonic clock, so expireIn takes a duration and not a point in time.
 */
#include "session/UserSessionExpirer.h"

#include "SorbelServer.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QDateTime>
#include <QDebug>

#include <limits>

UserSessionExpirer::UserSessionExpirer(UserSession *session)
    : m_session(session)
    , m_lastActivityUtcMillis(QDateTime::currentMSecsSinceEpoch())
{
    if (session->server() != nullptr)
        m_expireTimeoutInMillis
            = UserSession::expireTimeoutInMillis(session->clientType(), session->server()->config());
    if (m_expireTimeoutInMillis != -1)
        expireIn(m_expireTimeoutInMillis);
}

UserSessionExpirer::~UserSessionExpirer()
{
    // An expirer that counts has its entry in the queue of this thread, unless the thread's
    // end has taken the queue first.
    UserSessionExpiryQueue *queue = UserSessionExpiryQueue::existingInstance();
    if (m_entry.has_value() && queue != nullptr)
        queue->cancel(*m_entry);
}

void UserSessionExpirer::touch()
{
    m_lastActivityUtcMillis = QDateTime::currentMSecsSinceEpoch();
    if (m_expireTimeoutInMillis != -1)
        expireIn(m_expireTimeoutInMillis);
    // The most recently used of its kind: the last to give way to a newer session.
    if (SorbelServer *server = m_session->server(); server != nullptr && server->userSessionPool() != nullptr)
        server->userSessionPool()->useUserSession(m_session);
}

void UserSessionExpirer::startFrom(qint64 lastActivityUtcMillis)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With a time-out of 60000 and a last activity 45000 before now, 15000 remain; with one 70000
    // before now, the result is -10000, which expireIn raises to 0.
    m_lastActivityUtcMillis = qMin(lastActivityUtcMillis, now);
    if (m_expireTimeoutInMillis == -1)
        return;
    // Later touches count the full time-out again.
    expireIn(m_expireTimeoutInMillis - (now - m_lastActivityUtcMillis));
}

qint64 UserSessionExpirer::remainingMillis() const
{
    if (!m_entry.has_value())
        return -1;
    return qMax<qint64>(0, (*m_entry)->first - UserSessionExpiryQueue::currentMillis());
}

void UserSessionExpirer::expireIn(qint64 millis)
{
    UserSessionExpiryQueue *queue = UserSessionExpiryQueue::instance();
    if (m_entry.has_value())
        queue->cancel(*m_entry);
    qint64 deadline = 0;
    // A sum beyond the range of qint64 becomes the largest value, a deadline that is never
    // reached, instead of wrapping to one already past.
    if (qAddOverflow(UserSessionExpiryQueue::currentMillis(), qMax<qint64>(0, millis), &deadline))
        deadline = std::numeric_limits<qint64>::max();
    m_entry = queue->schedule(this, deadline);
}

void UserSessionExpirer::onExpireTimeout()
{
    qDebug().noquote() << "The" << m_session->clientType().name()
                       << "client UserSession will be deleted because it has expired by timeout.";
    // The session owns this expirer, so deleting it at once would destroy the object whose method
    // is still running.
    m_session->deleteLater();
}
