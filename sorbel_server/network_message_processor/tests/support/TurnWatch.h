#pragma once

#include "Engine.h"
#include "TransactionOutcome.h"
#include "handlers/TurnBudget.h"

#include <QList>
#include <QObject>
#include <QtGlobal>

#include <functional>
#include <utility>

namespace processor_test {

// Watches work that a handler spreads over event-loop turns. While the watch lives, the turn
// budget reads the watch's clock, which moves on by a fixed step at every reading and never
// otherwise: a turn makes exactly as many engine calls as the step allows within the budget,
// however fast the machine is. By default every reading finds the whole budget spent, so each
// turn makes one call; with calls per turn, the turn has budget left after each of its first
// calls and finds it spent after the last. At each commit the watch notes how far the work
// has got (progress: the messages deleted so far, the marks stored so far); the slices are what
// each commit brought. Once the first slice is committed it hands the main thread other work
// (queued, as a connection hands on a client's request) and notes how far the work had got
// when that work was done: while the work is cut into turns, that is before the second slice.
class TurnWatch
{
public:
    // One engine call per turn.
    TurnWatch(Engine *engine, std::function<qint64()> progress)
        : TurnWatch(engine, std::move(progress), BudgetSpentPerReading)
    { }

    // callsPerTurn engine calls in each turn of a handler whose budget is budgetMillis.
    TurnWatch(Engine *engine, std::function<qint64()> progress, int callsPerTurn, qint64 budgetMillis)
        : TurnWatch(engine, std::move(progress), clockStepFor(callsPerTurn, budgetMillis))
    { }

    ~TurnWatch()
    {
        QObject::disconnect(m_connection);
        network_message_processor_impl::TurnBudget::setClock({});
    }

    TurnWatch(const TurnWatch &) = delete;
    TurnWatch &operator=(const TurnWatch &) = delete;

    // The work handed to the main thread once the first slice is committed.
    void setOtherWork(std::function<void()> otherWork) { m_otherWork = std::move(otherWork); }

    // The progress each commit brought, in order.
    const QList<qint64> &slices() const { return m_slices; }
    // How far the work had got when the other work was done; -1 while it was not.
    qint64 progressWhenOtherWorkWasDone() const { return m_progressWhenOtherWorkWasDone; }

private:
    // More than any turn's budget.
    static constexpr qint64 BudgetSpentPerReading = 3600 * 1000;

    // A turn reads the clock when it starts and after each call; after call n the budget has
    // n steps spent, so the turn goes on while n steps stay below the budget.
    static qint64 clockStepFor(int callsPerTurn, qint64 budgetMillis)
    {
        Q_ASSERT(callsPerTurn >= 1);
        const qint64 step = (budgetMillis + callsPerTurn - 1) / callsPerTurn;
        // The step must leave budget after callsPerTurn - 1 calls and none after callsPerTurn.
        Q_ASSERT(step * (callsPerTurn - 1) < budgetMillis && step * callsPerTurn >= budgetMillis);
        return step;
    }

    TurnWatch(Engine *engine, std::function<qint64()> progress, qint64 clockStepMillis)
        : m_progress(std::move(progress))
        , m_lastProgress(m_progress())
    {
        network_message_processor_impl::TurnBudget::setClock([this, clockStepMillis] {
            m_clockMillis += clockStepMillis;
            return m_clockMillis;
        });
        // Connected before the work starts: told of each commit before the work goes on.
        m_connection
            = QObject::connect(engine, &Engine::transactionOutcome, engine, [this](TransactionOutcome) {
                  const qint64 progress = m_progress();
                  if (progress == m_lastProgress) {
                      return;
                  }
                  m_slices.append(progress - m_lastProgress);
                  m_lastProgress = progress;
                  if (m_slices.size() == 1 && m_otherWork) {
                      QMetaObject::invokeMethod(
                          &m_context,
                          [this] {
                              m_otherWork();
                              m_progressWhenOtherWorkWasDone = m_progress();
                          },
                          Qt::QueuedConnection);
                  }
              });
    }

    std::function<qint64()> m_progress;
    qint64 m_lastProgress = 0;
    qint64 m_clockMillis = 0;
    QList<qint64> m_slices;
    std::function<void()> m_otherWork;
    qint64 m_progressWhenOtherWorkWasDone = -1;
    QObject m_context;
    QMetaObject::Connection m_connection;
};

} // namespace processor_test
