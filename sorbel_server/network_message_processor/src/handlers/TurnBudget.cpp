/*
 * Measures the milliseconds since a budget was constructed against its limit, reading one
 * replaceable clock that all budgets share.
 */
#include "handlers/TurnBudget.h"

#include <chrono>

namespace network_message_processor_impl {

static TurnBudget::Clock &turnBudgetClock()
{
    static TurnBudget::Clock clock;
    return clock;
}

TurnBudget::TurnBudget(qint64 budgetMillis)
    : m_budgetMillis(budgetMillis)
    , m_startMillis(nowMillis())
{ }

bool TurnBudget::hasTimeLeft() const
{
    // The comparison is strict: a budget of 50 started at 1000 has time left at 1049 and none at
    // 1050.
    return nowMillis() - m_startMillis < m_budgetMillis;
}

void TurnBudget::setClock(const Clock &clock)
{
    turnBudgetClock() = clock;
}

qint64 TurnBudget::nowMillis()
{
    const Clock &clock = turnBudgetClock();
    if (clock) {
        return clock();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace network_message_processor_impl
