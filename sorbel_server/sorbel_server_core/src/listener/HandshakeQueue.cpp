#include "listener/HandshakeQueue.h"

#include <utility>

HandshakeQueue::HandshakeQueue(Start start, QObject *parent)
    : QObject(parent)
    , m_start(std::move(start))
{ }

void HandshakeQueue::enqueue(QObject *socket, Standing standing)
{
    m_waiting[size_t(standing)].emplace_back(socket);
    scheduleNext();
}

int HandshakeQueue::waiting() const
{
    return int(m_waiting[0].size() + m_waiting[1].size());
}

void HandshakeQueue::scheduleNext()
{
    if (m_isScheduled || waiting() == 0)
        return;
    // The next turn: what the thread reads meanwhile may go ahead.
    m_isScheduled = true;
    QMetaObject::invokeMethod(this, &HandshakeQueue::startNext, Qt::QueuedConnection);
}

void HandshakeQueue::startNext()
{
    m_isScheduled = false;
    for (std::deque<QPointer<QObject>> &waiting : m_waiting) {
        while (!waiting.empty()) {
            const QPointer<QObject> socket = waiting.front();
            waiting.pop_front();
            if (socket.isNull())
                continue;
            // Its first step is queued behind what this turn has queued already; the next
            // start comes after it.
            m_start(socket.data());
            scheduleNext();
            return;
        }
    }
}
