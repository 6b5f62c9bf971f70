/*
 * Keeps the time of a peer's last admitted Warning; a refusal leaves it unchanged, so steady
 * repeats still get through once per interval.
 */
#include "listener/PeerWarningLimiter.h"

PeerWarningLimiter::PeerWarningLimiter(qint64 intervalMillis)
    : m_intervalMillis(intervalMillis)
{
    m_clock.start();
}

bool PeerWarningLimiter::admit(const QHostAddress &peer)
{
    const qint64 now = m_clock.elapsed();
    const auto found = m_lastWarningMillis.constFind(peer);
    if (found != m_lastWarningMillis.constEnd() && now - found.value() < m_intervalMillis)
        return false;
    // Drops only entries that would no longer refuse anything.
    if (m_lastWarningMillis.size() >= 1024) {
        m_lastWarningMillis.removeIf(
            [this, now](const auto &entry) { return now - entry.value() >= m_intervalMillis; });
    }
    m_lastWarningMillis.insert(peer, now);
    return true;
}
