/*
 * Counts the bytes held per peer under one mutex, so that checking the bound and charging are one
 * step; what tryCharge took has to come back through giveBack with the same peer and amount.
 */
#include "listener/PlainAnswerBudget.h"

PlainAnswerBudget::PlainAnswerBudget(qint64 maxBytesPerPeer)
    : m_maxBytesPerPeer(maxBytesPerPeer)
{ }

bool PlainAnswerBudget::tryCharge(const QHostAddress &peer, qint64 bytes)
{
    const PeerKey key(peer);
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_held.find(key);
    const qint64 held = found == m_held.end() ? 0 : found->second;
    // A refusal charges nothing. With a bound of 100 and 80 held, 20 more fit and 21 do not.
    if (held + bytes > m_maxBytesPerPeer)
        return false;
    if (found == m_held.end())
        m_held.emplace(key, bytes);
    else
        found->second += bytes;
    return true;
}

void PlainAnswerBudget::giveBack(const QHostAddress &peer, qint64 bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_held.find(PeerKey(peer));
    if (found == m_held.end())
        return;
    found->second -= bytes;
    if (found->second <= 0)
        m_held.erase(found);
}

qint64 PlainAnswerBudget::heldBy(const QHostAddress &peer) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_held.find(PeerKey(peer));
    return found == m_held.end() ? 0 : found->second;
}
