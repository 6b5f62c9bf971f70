#pragma once

#include "peers/PeerKey.h"

#include <QtGlobal>

#include <vector>

// What the peers a table of standings forgot still owed (see UndecidedSocketCounter): the
// abandoned handshakes that outnumbered their completed ones, kept for as long as the window of
// steps would have kept them, so that a peer that comes back as a new key takes up its debt
// instead of having it wiped. A debt is its abandons and its begun handshakes less what its
// completed ones made up for: a completed handshake counts once among the begun and once against
// the abandons, so a key that takes its debt up needs as many completed handshakes to make up
// for it as it would have needed had it been remembered. Bounded: a fixed array of cells found by a hash of
// the key keyed with a secret seed, each holding a short fingerprint of its key, so that a new key takes up
// the debt of the same key only (or, one time in 65,536, of one whose fingerprint matches),
// never another's. When two keys fall on one cell, the larger debt stays.
class ForgottenPeerDebts
{
public:
    static constexpr int CellCount = 8192;

    // windowSteps: how many steps a debt is kept after the step it was counted in.
    ForgottenPeerDebts(quint64 seed, int windowSteps);

    struct Debt
    {
        int abandoned = 0;
        int begun = 0;
        // The step it was counted in.
        qint64 step = 0;
    };

    // The key was forgotten owing debt (nothing kept without abandons owed).
    void keep(const PeerKey &key, const Debt &debt);
    // The debt the key still owes at step; the cell is free afterwards. False when it owes none.
    bool take(const PeerKey &key, qint64 step, Debt *debt);
    // Whether the key owes a debt at step, which stays kept.
    bool owes(const PeerKey &key, qint64 step) const;

private:
    struct Cell
    {
        qint64 step = 0;
        quint16 fingerprint = 0;
        quint16 abandoned = 0;
        quint16 begun = 0;
    };
    size_t cellIndexOf(const PeerKey &key, quint16 *fingerprint) const;
    bool isOwedAt(const Cell &cell, qint64 step) const;

    const size_t m_seed;
    const int m_windowSteps;
    std::vector<Cell> m_cells;
};
