#pragma once

#include "peers/PeerKey.h"

#include <QtGlobal>

#include <deque>
#include <limits>
#include <unordered_map>
#include <utility>

// What the peers a table of standings forgot still owed (see UndecidedSocketCounter): the
// abandoned handshakes that outnumbered their completed ones, kept for as long as the window of
// steps would have kept them, so that a peer that comes back as a new key takes up its debt
// instead of having it wiped. A debt is its abandons and its begun handshakes less what its
// completed ones made up for: a completed handshake counts once among the begun and once against
// the abandons, so a key that takes its debt up needs as many completed handshakes to make up
// for it as it would have needed had it been remembered.
//
// Kept by key: one peer's debt is never another's, nor overwritten by another's. Bounded: at
// most maxKept debts within the window. When that many are kept, a debt that comes is not kept,
// and until the window has passed since, every key that has none kept is taken to owe (see
// owes): a churn of keys that fills the table makes its own keys owe, and wipes no debt.
class ForgottenPeerDebts
{
public:
    static constexpr int MaxKept = 1 << 18;

    // windowSteps: how many steps a debt is kept after the step it was counted in.
    explicit ForgottenPeerDebts(int windowSteps, int maxKept = MaxKept);

    struct Debt
    {
        int abandoned = 0;
        int begun = 0;
        // The step it was counted in.
        qint64 step = 0;
    };

    // The key was forgotten owing debt (nothing kept without abandons owed). Steps never go
    // back from one call to the next.
    void keep(const PeerKey &key, const Debt &debt);
    // The debt kept for the key that it still owes at step, which it takes up: it is no longer
    // kept. False when none is kept.
    bool take(const PeerKey &key, qint64 step, Debt *debt);
    // Whether the key owes a debt at step, kept for it, or taken to be owed while the table
    // was full within the window.
    bool owes(const PeerKey &key, qint64 step) const;
    // Debts kept now, those whose window has passed included until a later call drops them.
    int size() const { return int(m_debts.size()); }

private:
    bool isWithinWindow(qint64 counted, qint64 step) const;
    // Drops the debts whose window has passed at step.
    void dropLapsed(qint64 step);

    const int m_windowSteps;
    const int m_maxKept;
    std::unordered_map<PeerKey, Debt> m_debts;
    // Every debt kept, in the order kept (one taken up or kept again stays until it lapses, and
    // counts against the bound until then).
    std::deque<std::pair<PeerKey, qint64>> m_order;
    // The step of the last debt not kept for want of room.
    qint64 m_lastRefusedStep = std::numeric_limits<qint64>::min();
};
