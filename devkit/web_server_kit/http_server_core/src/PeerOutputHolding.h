#pragma once

#include "peers/PeerKey.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class PeerOutputLedger;

// What one holder (an HTTP connection, a WebSocket stream) holds of a PeerOutputLedger,
// for its peer and, once it is known, its account. The holder reports its bytes as they
// change; all of them are given back when this object goes. Without a ledger it only
// remembers what it was told.
class PeerOutputHolding
{
public:
    PeerOutputHolding() = default;
    PeerOutputHolding(const std::shared_ptr<PeerOutputLedger> &ledger, const PeerKey &peer);
    ~PeerOutputHolding();
    PeerOutputHolding(const PeerOutputHolding &) = delete;
    PeerOutputHolding &operator=(const PeerOutputHolding &) = delete;

    PeerOutputLedger *ledger() const { return m_ledger.get(); }
    const PeerKey &peer() const { return m_peer; }
    const QString &account() const { return m_account; }
    // The bytes held from now on count for this account (none when empty) instead.
    void setAccount(const QString &account);
    // Now holds this many bytes, of which `waiting` wait for room (made, not handed over).
    void report(qint64 held, qint64 waiting = 0);
    qint64 held() const { return m_held; }
    qint64 waiting() const { return m_waiting; }

    // The allowance of the peer and of the account (none when empty) to go on beyond the
    // bounds: whether both are free or this holding's own already; taking it takes whichever
    // of the two is free; giving it back wakes the ledger's waiters. It goes with the holding.
    bool mayTakeAllowance(const QString &account) const;
    void takeAllowance(const QString &account);
    void releaseAllowance();
    bool holdsAllowance() const { return m_holdsPeerAllowance || !m_allowanceAccount.isEmpty(); }

private:
    std::shared_ptr<PeerOutputLedger> m_ledger;
    PeerKey m_peer;
    QString m_account;
    qint64 m_held = 0;
    qint64 m_waiting = 0;
    bool m_holdsPeerAllowance = false;
    QString m_allowanceAccount;
};
