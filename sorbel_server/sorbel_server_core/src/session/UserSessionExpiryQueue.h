#pragma once

#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <map>

class UserSessionExpirer;

// The deadlines of the expiring sessions of one thread, served by one framework timer set to
// the earliest of them: a session that waits for its device holds an entry here, not timer
// objects of its own. A deadline is met on the turn it has passed (never before it). An expirer
// that is destroyed cancels its entry. Used only by its own thread.
class UserSessionExpiryQueue : public QObject
{
public:
    using Deadlines = std::multimap<qint64, UserSessionExpirer *>;
    // The most expirers told in one turn: each ends its session (the session's events, its
    // presence and its stored row go with it), so the sessions of a crowd that fell due
    // together end a slice per turn, the earliest first, and the loop serves its connections
    // between the slices.
    static constexpr int MaxExpiriesPerTurn = 100;

    ~UserSessionExpiryQueue() override;

    // The queue of the calling thread, created on first use (and deleted when the thread ends).
    static UserSessionExpiryQueue *instance();
    // Null when the calling thread has none.
    static UserSessionExpiryQueue *existingInstance();
    // Milliseconds of a monotonic clock, the clock of the deadlines.
    static qint64 currentMillis();

    // Replaces the expirer's deadline (held by the expirer as an entry of this queue).
    Deadlines::iterator schedule(UserSessionExpirer *expirer, qint64 deadline);
    void cancel(Deadlines::iterator entry);
    Deadlines::iterator end() { return m_deadlines.end(); }

private:
    UserSessionExpiryQueue();

    // Tells the expirers whose deadline has passed, in deadline order, at most
    // MaxExpiriesPerTurn of them; the timer then fires again at once for the rest.
    void serve();
    // Sets the timer to the earliest deadline; stops it when there is none.
    void arm();

    Deadlines m_deadlines;
    QTimer m_timer;
    // The deadline the timer is set to.
    qint64 m_armedDeadline = 0;
};
