#pragma once

#include "peers/PeerKey.h"

#include <QHostAddress>
#include <QtGlobal>

#include <mutex>
#include <unordered_map>

// The bytes that the detection threads have answered to one peer's (PeerKey) connections that
// are still open: an answer is charged when it is written and given back when its connection
// is gone. A peer at its bound is answered by the web server instead, within the bounds of
// its output. A peer's entry lives only while it holds bytes, and each answered connection
// holds its place among the undecided sockets until it is gone, so the table is bounded by
// that pool. Any thread.
class PlainAnswerBudget
{
public:
    explicit PlainAnswerBudget(qint64 maxBytesPerPeer);

    // Whether bytes more fit within the peer's bound; if so they are charged.
    bool tryCharge(const QHostAddress &peer, qint64 bytes);
    void giveBack(const QHostAddress &peer, qint64 bytes);

    qint64 heldBy(const QHostAddress &peer) const;

private:
    const qint64 m_maxBytesPerPeer;
    mutable std::mutex m_mutex;
    std::unordered_map<PeerKey, qint64> m_held;
};
