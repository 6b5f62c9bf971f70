/*
 * Debts live in a hash map by key, beside a queue of keys and steps in the order they came, so
 * dropping lapsed ones only looks at the queue's front. Keeping and taking a debt both drop lapsed
 * ones first; the const query cannot, so it checks the window itself.
 */
#include "listener/ForgottenPeerDebts.h"

#include <limits>

ForgottenPeerDebts::ForgottenPeerDebts(int windowSteps, int maxKept)
    : m_windowSteps(windowSteps)
    , m_maxKept(qMax(1, maxKept))
{ }

bool ForgottenPeerDebts::isWithinWindow(qint64 counted, qint64 step) const
{
    // With a window of 3 at step 10, steps 8 to 10 are within it and 7 has lapsed.
    return counted > step - m_windowSteps && counted <= step;
}

void ForgottenPeerDebts::dropLapsed(qint64 step)
{
    while (
        !m_order.empty() && !isWithinWindow(m_order.front().second, step) && m_order.front().second <= step) {
        const auto found = m_debts.find(m_order.front().first);
        // A key kept again has a newer step in the map than in its older queue entry, which must
        // then go without erasing the newer debt.
        if (found != m_debts.end() && found->second.step == m_order.front().second)
            m_debts.erase(found);
        m_order.pop_front();
    }
}

void ForgottenPeerDebts::keep(const PeerKey &key, const Debt &debt)
{
    if (debt.abandoned <= 0)
        return;
    dropLapsed(debt.step);
    // The queue is measured, not the map, so its own length stays bounded when keys are taken and
    // kept again.
    if (int(m_order.size()) >= m_maxKept) {
        m_lastRefusedStep = debt.step;
        return;
    }
    Debt kept = debt;
    kept.abandoned = qMin(debt.abandoned, int(std::numeric_limits<quint16>::max()));
    kept.begun = qBound(0, debt.begun, int(std::numeric_limits<quint16>::max()));
    m_debts[key] = kept;
    m_order.emplace_back(key, debt.step);
}

bool ForgottenPeerDebts::take(const PeerKey &key, qint64 step, Debt *debt)
{
    dropLapsed(step);
    const auto found = m_debts.find(key);
    if (found == m_debts.end())
        return false;
    const Debt kept = found->second;
    m_debts.erase(found);
    if (!isWithinWindow(kept.step, step))
        return false;
    *debt = kept;
    return true;
}

bool ForgottenPeerDebts::owes(const PeerKey &key, qint64 step) const
{
    const auto found = m_debts.find(key);
    if (found != m_debts.end())
        return isWithinWindow(found->second.step, step);
    return isWithinWindow(m_lastRefusedStep, step);
}
