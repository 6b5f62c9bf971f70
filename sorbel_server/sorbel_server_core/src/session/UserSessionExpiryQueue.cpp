#include "session/UserSessionExpiryQueue.h"

#include "session/UserSessionExpirer.h"

#include <QThreadStorage>

#include <chrono>
#include <limits>
#include <vector>

namespace {

QThreadStorage<UserSessionExpiryQueue *> &queueStorage()
{
    static QThreadStorage<UserSessionExpiryQueue *> storage;
    return storage;
}

} // namespace

UserSessionExpiryQueue::UserSessionExpiryQueue()
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &UserSessionExpiryQueue::serve);
}

UserSessionExpiryQueue::~UserSessionExpiryQueue() = default;

UserSessionExpiryQueue *UserSessionExpiryQueue::instance()
{
    QThreadStorage<UserSessionExpiryQueue *> &storage = queueStorage();
    if (!storage.hasLocalData()) {
        // The storage deletes the queue when the thread finishes.
        storage.setLocalData(new UserSessionExpiryQueue());
    }
    return storage.localData();
}

UserSessionExpiryQueue *UserSessionExpiryQueue::existingInstance()
{
    QThreadStorage<UserSessionExpiryQueue *> &storage = queueStorage();
    return storage.hasLocalData() ? storage.localData() : nullptr;
}

qint64 UserSessionExpiryQueue::currentMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

UserSessionExpiryQueue::Deadlines::iterator UserSessionExpiryQueue::schedule(
    UserSessionExpirer *expirer, qint64 deadline)
{
    const auto entry = m_deadlines.emplace(deadline, expirer);
    if (!m_timer.isActive() || deadline < m_armedDeadline)
        arm();
    return entry;
}

void UserSessionExpiryQueue::cancel(Deadlines::iterator entry)
{
    // The timer stays set: it finds nothing due, or an earlier deadline than needed, and sets
    // itself again.
    m_deadlines.erase(entry);
}

void UserSessionExpiryQueue::serve()
{
    const qint64 now = currentMillis();
    // Every due expirer leaves the queue before any is told: what one does to the queue then
    // concerns later deadlines only. A told expirer deletes its session later, not at once, so
    // the others are all still there.
    std::vector<UserSessionExpirer *> due;
    while (!m_deadlines.empty() && m_deadlines.begin()->first <= now
        && due.size() < size_t(MaxExpiriesPerTurn)) {
        UserSessionExpirer *expirer = m_deadlines.begin()->second;
        expirer->m_entry.reset();
        m_deadlines.erase(m_deadlines.begin());
        due.push_back(expirer);
    }
    arm();
    for (UserSessionExpirer *expirer : due)
        expirer->onExpireTimeout();
}

void UserSessionExpiryQueue::arm()
{
    if (m_deadlines.empty()) {
        m_timer.stop();
        return;
    }
    m_armedDeadline = m_deadlines.begin()->first;
    const qint64 wait
        = qBound<qint64>(0, m_armedDeadline - currentMillis(), qint64(std::numeric_limits<int>::max()));
    m_timer.start(int(wait));
}
