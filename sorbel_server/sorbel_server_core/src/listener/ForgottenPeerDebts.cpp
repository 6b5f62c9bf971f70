#include "listener/ForgottenPeerDebts.h"

#include <limits>

ForgottenPeerDebts::ForgottenPeerDebts(quint64 seed, int windowSteps)
    : m_seed(size_t(seed))
    , m_windowSteps(windowSteps)
    , m_cells(size_t(CellCount))
{ }

size_t ForgottenPeerDebts::cellIndexOf(const PeerKey &key, quint16 *fingerprint) const
{
    const quint64 hash = quint64(qHash(key, m_seed));
    // The cell from the low bits, the fingerprint from the high ones.
    *fingerprint = quint16(hash >> 48);
    return size_t(hash % quint64(CellCount));
}

bool ForgottenPeerDebts::isOwedAt(const Cell &cell, qint64 step) const
{
    return cell.abandoned > 0 && cell.step > step - m_windowSteps && cell.step <= step;
}

void ForgottenPeerDebts::keep(const PeerKey &key, const Debt &debt)
{
    if (debt.abandoned <= 0)
        return;
    quint16 fingerprint = 0;
    Cell &cell = m_cells[cellIndexOf(key, &fingerprint)];
    const auto abandoned = quint16(qMin<int>(debt.abandoned, std::numeric_limits<quint16>::max()));
    if (cell.fingerprint != fingerprint && isOwedAt(cell, debt.step) && cell.abandoned > abandoned)
        return;
    cell.step = debt.step;
    cell.fingerprint = fingerprint;
    cell.abandoned = abandoned;
    cell.begun = quint16(qBound<int>(0, debt.begun, std::numeric_limits<quint16>::max()));
}

bool ForgottenPeerDebts::take(const PeerKey &key, qint64 step, Debt *debt)
{
    quint16 fingerprint = 0;
    Cell &cell = m_cells[cellIndexOf(key, &fingerprint)];
    if (cell.fingerprint != fingerprint || !isOwedAt(cell, step))
        return false;
    debt->abandoned = cell.abandoned;
    debt->begun = cell.begun;
    debt->step = cell.step;
    cell = Cell();
    return true;
}

bool ForgottenPeerDebts::owes(const PeerKey &key, qint64 step) const
{
    quint16 fingerprint = 0;
    const Cell &cell = m_cells[cellIndexOf(key, &fingerprint)];
    return cell.fingerprint == fingerprint && isOwedAt(cell, step);
}
