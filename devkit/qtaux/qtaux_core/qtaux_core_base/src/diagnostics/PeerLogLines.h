#pragma once

#include "diagnostics/PeerLogLimiter.h"

#include <memory>

// One part's kinds of line about peers in a PeerLogLimiter's table, with the part's own rule
// (how many lines per peer, kind and interval are exact, and what becomes of the rest). The
// parts of a process share the process's table, so that its bound is the process's.
class PeerLogLines
{
public:
    // In the given table; without one (null), in the process's (PeerLogLimiter::processWide).
    PeerLogLines(std::shared_ptr<PeerLogLimiter> limiter, const PeerLogLimiter::Lines &lines)
        : m_limiter(limiter ? std::move(limiter) : PeerLogLimiter::processWide())
        , m_lines(lines)
    { }

    // Whether the line of this kind about this peer is to be logged now (see PeerLogLimiter).
    bool admit(const PeerKey &peer, const QString &kind) const
    {
        return m_limiter->admit(peer, kind, m_lines);
    }
    bool admit(const QHostAddress &peer, const QString &kind) const { return admit(PeerKey(peer), kind); }

    PeerLogLimiter *limiter() const { return m_limiter.get(); }

private:
    std::shared_ptr<PeerLogLimiter> m_limiter;
    PeerLogLimiter::Lines m_lines;
};
