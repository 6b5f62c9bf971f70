/*
 * Holds the sessions by id, along with a list of ids ordered from least to most recently used.
 * Each entry stores its place in that list, so a lookup can move it to the back without a search.
 * Expiry and overflow just delete the session: its isAboutToBeDestroyed signal leads back to
 * remove(), which keeps the hash and the list in step.
 */
#include "HttpSessionPool.h"

#include "HttpSession.h"

namespace http_server_core_impl {

HttpSessionPool::HttpSessionPool(
    const HttpServerLimits &limits, const std::function<qint64()> &clock, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_clock(clock)
{
    connect(&m_timer, &QTimer::timeout, this, &HttpSessionPool::service);
    m_timer.start(limits.sessionSweepIntervalMs);
}

HttpSessionPool::~HttpSessionPool()
{
    // The sessions are children and go with the pool; nothing needs to be told.
    for (const Entry &entry : std::as_const(m_sessions)) {
        // The base class deletes the children after m_sessions and m_order are gone, so their
        // signals must not reach this object any more.
        disconnect(entry.session, nullptr, this, nullptr);
    }
}

void HttpSessionPool::setLimits(const HttpServerLimits &limits)
{
    m_limits = limits;
    m_timer.start(limits.sessionSweepIntervalMs);
}

bool HttpSessionPool::isExpired(const HttpSession *session) const
{
    // With a timeout of 500, a session last used at 1000 is still valid at 1500 and expired at
    // 1501.
    return session->lastAccessTime() + m_limits.sessionIdleTimeoutMs < m_clock();
}

HttpSession *HttpSessionPool::find(const QByteArray &id)
{
    const auto found = m_sessions.find(id);
    if (found == m_sessions.end()) {
        return nullptr;
    }
    HttpSession *session = found->session;
    if (isExpired(session)) {
        // The deletion also erases the entry through the signal, so found must not be used after
        // it.
        delete session;
        return nullptr;
    }
    session->setLastAccessTime(m_clock());
    m_order.splice(m_order.end(), m_order, found->position);
    return session;
}

void HttpSessionPool::add(HttpSession *session)
{
    // A null session or one whose id is already present is not taken over and stays with the
    // caller.
    if (session == nullptr || m_sessions.contains(session->id())) {
        return;
    }
    session->setParent(this);
    session->setLastAccessTime(m_clock());
    connect(session, &HttpSession::isAboutToBeDestroyed, this,
        &HttpSessionPool::onHttpSessionIsAboutToBeDestroyed);
    m_order.push_back(session->id());
    m_sessions.insert(session->id(), Entry {session, std::prev(m_order.end())});
    // The front is the session unused for longest, and the new one stands at the back. Each
    // deletion shrinks m_sessions through the signal, which is what ends the loop.
    while (m_sessions.size() > m_limits.maxSessions && !m_order.empty()) {
        delete m_sessions.value(m_order.front()).session;
    }
}

void HttpSessionPool::remove(const QByteArray &id)
{
    const auto found = m_sessions.find(id);
    if (found == m_sessions.end()) {
        return;
    }
    m_order.erase(found->position);
    m_sessions.erase(found);
}

void HttpSessionPool::onHttpSessionIsAboutToBeDestroyed(HttpSession *session)
{
    const auto found = m_sessions.constFind(session->id());
    if (found != m_sessions.constEnd() && found->session == session) {
        remove(session->id());
    }
}

void HttpSessionPool::service()
{
    // Collected first, as each deletion erases from m_sessions and would disturb a loop running
    // over it.
    QList<HttpSession *> expired;
    for (const Entry &entry : std::as_const(m_sessions)) {
        if (isExpired(entry.session)) {
            expired.append(entry.session);
        }
    }
    qDeleteAll(expired);
}

} // namespace http_server_core_impl
