/*
 * Turns a holder's absolute byte figures into the differences that the shared ledger adds up, and
 * keeps the holder's entries in the ledger's allowance tables. The figures last reported stay
 * here, so a later report, a change of account or the destructor takes back exactly what was
 * added.
 */
#include "PeerOutputHolding.h"

#include "PeerOutputLedger.h"

PeerOutputHolding::PeerOutputHolding(const std::shared_ptr<PeerOutputLedger> &ledger, const PeerKey &peer)
    : m_ledger(ledger)
    , m_peer(peer)
{ }

PeerOutputHolding::~PeerOutputHolding()
{
    releaseAllowance();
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
    // Waiting bytes are part of the held ones: report(100, 150) counts 100 as waiting, so the
    // handed-over figure cannot fall below zero.
    waiting = qBound<qint64>(0, waiting, held);
    if (m_ledger) {
        // Going from 300 held with 100 waiting to 200 with none passes -100 and -100: the
        // handed-over amount stays 200.
        m_ledger->change(m_peer, m_account, held - m_held, waiting - m_waiting);
    }
    m_held = held;
    m_waiting = waiting;
}

bool PeerOutputHolding::mayTakeAllowance(const QString &account) const
{
    if (!m_ledger) {
        return true;
    }
    const PeerOutputHolding *peerHolder = m_ledger->allowanceHolder(m_peer);
    if (peerHolder != nullptr && peerHolder != this) {
        return false;
    }
    const PeerOutputHolding *accountHolder
        = account.isEmpty() ? nullptr : m_ledger->accountAllowanceHolder(account);
    return accountHolder == nullptr || accountHolder == this;
}

void PeerOutputHolding::takeAllowance(const QString &account)
{
    if (!m_ledger) {
        return;
    }
    // An entry of another holding is never overwritten, so releasing removes only what this one
    // put in.
    if (!m_holdsPeerAllowance && !m_ledger->m_peerAllowance.contains(m_peer)) {
        m_ledger->m_peerAllowance.insert(m_peer, this);
        m_holdsPeerAllowance = true;
    }
    // The account is remembered apart from m_account, so a later setAccount does not change which
    // entry is given back.
    if (m_allowanceAccount.isEmpty() && !account.isEmpty()
        && !m_ledger->m_accountAllowance.contains(account)) {
        m_ledger->m_accountAllowance.insert(account, this);
        m_allowanceAccount = account;
    }
}

void PeerOutputHolding::releaseAllowance()
{
    // Holding nothing, it returns before a needless wake pass is scheduled.
    if (!m_ledger || !holdsAllowance()) {
        return;
    }
    if (m_holdsPeerAllowance) {
        m_ledger->m_peerAllowance.remove(m_peer);
        m_holdsPeerAllowance = false;
    }
    if (!m_allowanceAccount.isEmpty()) {
        m_ledger->m_accountAllowance.remove(m_allowanceAccount);
        m_allowanceAccount.clear();
    }
    // Another of the peer or of the account may go on now.
    m_ledger->scheduleWakePass();
}
