#pragma once

#include "peers/PeerKey.h"

#include <QHash>
#include <QtGlobal>

namespace http_server_core_impl {

// The bytes of answers that the connections of one server hold and their peers have not
// taken yet, in total and per peer. Each connection reports what it holds as that changes;
// a connection that holds some stops reading requests while its peer, or the server, holds
// more than the limits allow, so that many connections together cannot pile up what one
// connection may not.
class UnsentAnswerLedger
{
public:
    // Records that a connection of the peer now holds bytes where it held *reported.
    void report(const PeerKey &peer, qint64 *reported, qint64 bytes)
    {
        const qint64 delta = bytes - *reported;
        if (delta == 0) {
            return;
        }
        *reported = bytes;
        m_total += delta;
        qint64 &byPeer = m_byPeer[peer];
        byPeer += delta;
        if (byPeer == 0) {
            m_byPeer.remove(peer);
        }
    }

    qint64 total() const { return m_total; }
    qint64 byPeer(const PeerKey &peer) const { return m_byPeer.value(peer); }

private:
    qint64 m_total = 0;
    // Only peers that hold bytes have an entry: it is bounded by the connections.
    QHash<PeerKey, qint64> m_byPeer;
};

} // namespace http_server_core_impl
