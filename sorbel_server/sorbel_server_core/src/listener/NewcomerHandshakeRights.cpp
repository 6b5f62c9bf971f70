#include "listener/NewcomerHandshakeRights.h"

namespace {

void addOneRight(int &count)
{
    if (count < std::numeric_limits<int>::max())
        ++count;
}

} // namespace

void NewcomerHandshakeRights::moveTo(qint64 interval)
{
    if (interval <= m_interval)
        return;
    const bool isNext = m_interval != std::numeric_limits<qint64>::min() && interval == m_interval + 1;
    m_askedBefore = isNext ? m_asked : 0;
    // Every entry's handshake of the interval, and what the forgotten peers left to it.
    m_rights = m_entries + (isNext ? m_rightsOfNext : 0);
    m_rightsOfNext = 0;
    m_asked = 0;
    m_begun = 0;
    m_interval = interval;
}

void NewcomerHandshakeRights::addForgotten(qint64 interval, ForgottenHandshake handshake)
{
    moveTo(interval);
    addOneRight(handshake == ForgottenHandshake::BegunAlready ? m_rightsOfNext : m_rights);
}

void NewcomerHandshakeRights::addEntry(qint64 interval)
{
    moveTo(interval);
    addOneRight(m_entries);
}

void NewcomerHandshakeRights::removeEntry()
{
    // Its handshake of the interval stays in the pool.
    if (m_entries > 0)
        --m_entries;
}

bool NewcomerHandshakeRights::mayBegin(qint64 interval, const Draw &draw)
{
    moveTo(interval);
    addOneRight(m_asked);
    const int left = m_rights - m_begun;
    if (left <= 0)
        return false;
    // This ClientHello and those still to come, as many as came in the interval before.
    const int toCome = m_askedBefore > 0 ? qMax(m_askedBefore, m_asked) - m_asked + 1 : 1;
    if (left < toCome && draw(quint64(toCome)) >= quint64(left))
        return false;
    ++m_begun;
    return true;
}
