#pragma once

#include <QMetaObject>
#include <QObject>
#include <QtGlobal>

namespace processor_test {

// Counts the turns of the event loop while it lives: a call queued anew in each turn, as the
// handlers queue their next slice, so that work queued in one turn is done in the next.
class TurnCounter
{
public:
    TurnCounter() { queueNext(); }
    TurnCounter(const TurnCounter &) = delete;
    TurnCounter &operator=(const TurnCounter &) = delete;

    qint64 turn() const { return m_turn; }

private:
    void queueNext()
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                ++m_turn;
                queueNext();
            },
            Qt::QueuedConnection);
    }

    QObject m_context;
    qint64 m_turn = 0;
};

} // namespace processor_test
