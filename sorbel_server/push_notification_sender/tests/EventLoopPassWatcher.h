#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>

// Calls its function once in every pass of the event loop over queued calls while it lives: a
// call queued anew in each pass, as the push queue queues its next slice, so that whatever a
// pass did is seen before the next pass.
class EventLoopPassWatcher
{
public:
    explicit EventLoopPassWatcher(std::function<void()> look)
        : m_look(std::move(look))
    {
        queueNext();
    }
    EventLoopPassWatcher(const EventLoopPassWatcher &) = delete;
    EventLoopPassWatcher &operator=(const EventLoopPassWatcher &) = delete;

private:
    void queueNext()
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_look();
                queueNext();
            },
            Qt::QueuedConnection);
    }

    QObject m_context;
    std::function<void()> m_look;
};
