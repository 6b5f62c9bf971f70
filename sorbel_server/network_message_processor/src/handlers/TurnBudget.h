#pragma once

#include <QtGlobal>

#include <functional>

namespace network_message_processor_impl {

// The share of the main thread that one turn of work spread over event-loop turns (a long
// deletion, many read marks) may take: the turn makes engine calls until its budget of
// milliseconds has passed since it began, and always at least one call. The clock it reads
// (monotonic milliseconds) can be replaced, so that where the work is cut into turns can be
// checked on a machine of any speed. Main thread only.
class TurnBudget
{
public:
    using Clock = std::function<qint64()>;

    // Starts the turn's budget now.
    explicit TurnBudget(qint64 budgetMillis);

    // Whether the turn may make another call.
    bool hasTimeLeft() const;

    // Installs another clock for every budget started afterwards; an empty one brings back
    // the steady clock.
    static void setClock(const Clock &clock);

private:
    static qint64 nowMillis();

    qint64 m_budgetMillis;
    qint64 m_startMillis;
};

} // namespace network_message_processor_impl
