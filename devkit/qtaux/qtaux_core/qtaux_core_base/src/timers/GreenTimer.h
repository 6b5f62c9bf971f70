#pragma once

#include <QObject>

namespace green_timer_impl {
class GreenTimerContext;
}

// A cheap timer: all GreenTimers of a thread share one scheduler of that thread, driven by
// one framework timer of 50 ms. A time-out arrives on the thread that started the timer,
// between about 25 ms early and 25 ms late. Deadlines follow a monotonic clock.
//
// A GreenTimer is started, stopped, queried and destroyed on one thread, which must run an
// event loop.
class GreenTimer : public QObject
{
    Q_OBJECT

public:
    explicit GreenTimer(QObject *parent = nullptr);
    ~GreenTimer() override;

    // Applies from the next start or the next repetition; a pending deadline stays.
    void setInterval(qint64 msec);
    qint64 interval() const { return m_interval; }

    void setSingleShot(bool singleShot);
    bool isSingleShot() const { return m_singleShot; }

    // (Re)schedules the timer one interval from now.
    void start();
    void start(qint64 msec);
    void stop();
    bool isActive() const;
    // Milliseconds until the pending deadline (0 when it has passed), -1 when not active.
    qint64 remainingTime() const;

    // Calls the receiver's member (or a functor in the receiver's context) once after msec,
    // on the calling thread. The timer is a child of the receiver: deleting the receiver
    // first cancels the call.
    template<typename Receiver, typename Member>
    static void singleShot(int msec, Receiver *receiver, Member member)
    {
        auto *timer = new GreenTimer(receiver);
        connect(timer, &GreenTimer::timeout, receiver, member);
        connect(timer, &GreenTimer::timeout, timer, &QObject::deleteLater);
        timer->setInterval(msec);
        timer->setSingleShot(true);
        timer->start();
    }

signals:
    void timeout();

private:
    friend class green_timer_impl::GreenTimerContext;

    // Called by the context when the deadline has passed.
    void fire();

    qint64 m_interval = 0;
    bool m_singleShot = false;
};
