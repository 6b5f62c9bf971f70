#include "PeerOutputHolding.h"

#include "PeerOutputLedger.h"

PeerOutputHolding::PeerOutputHolding(const std::shared_ptr<PeerOutputLedger> &ledger, const PeerKey &peer)
    : m_ledger(ledger)
    , m_peer(peer)
{ }

PeerOutputHolding::~PeerOutputHolding()
{
    report(0, 0);
}

void PeerOutputHolding::setAccount(const QString &account)
{
    if (account == m_account) {
        return;
    }
    if (m_ledger) {
        // What is held moves: given back under the old account, taken under the new one.
        m_ledger->change(m_peer, m_account, -m_held, -m_waiting);
        m_ledger->change(m_peer, account, m_held, m_waiting);
    }
    m_account = account;
}

void PeerOutputHolding::report(qint64 held, qint64 waiting)
{
    waiting = qBound<qint64>(0, waiting, held);
    if (m_ledger) {
        m_ledger->change(m_peer, m_account, held - m_held, waiting - m_waiting);
    }
    m_held = held;
    m_waiting = waiting;
}
