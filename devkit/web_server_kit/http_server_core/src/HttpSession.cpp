/*
 * Draws a session's id once and stamps its accesses by the system clock.
 */
#include "HttpSession.h"

#include "prime/RandomUtil.h"

#include <QDateTime>

HttpSession::HttpSession(QObject *parent)
    : QObject(parent)
    , m_id(RandomUtil::randomBytes(20).toHex())
    , m_lastAccessTime(QDateTime::currentMSecsSinceEpoch())
{ }

HttpSession::~HttpSession()
{
    // Derived parts are already gone here, so receivers may use only HttpSession's own members.
    emit isAboutToBeDestroyed(this);
}

void HttpSession::touch()
{
    m_lastAccessTime = QDateTime::currentMSecsSinceEpoch();
}
