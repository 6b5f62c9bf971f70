#include "listener/UndecidedSocketCounter.h"

#include <chrono>
#include <utility>

UndecidedSocketCounter::UndecidedSocketCounter(int maxInAll, int maxPerAddress)
    : m_maxPerAddress(maxPerAddress)
    , m_table(maxInAll)
{ }

UndecidedSocketCounter::Admission UndecidedSocketCounter::tryAdmit(
    const QHostAddress &peer, std::shared_ptr<Place> *place)
{
    const PeerKey key(peer);
    auto admitted = std::make_shared<Place>();
    std::lock_guard<std::mutex> lock(m_mutex);
    const int held = m_table.countOf(key);
    if (held >= m_maxPerAddress || held >= m_table.share()) {
        return Admission::OverAddressLimit;
    }
    if (m_table.isFull()) {
        if (m_table.mostHeld() <= held) {
            // The newcomer's peer holds as many as any other: nobody gives way to it.
            return Admission::OverAllLimit;
        }
        if (m_table.mostHeld() == held + 1) {
            // No peer would hold more than the newcomer's: the one that has shown the least
            // progress gives way, whoever's it is.
            for (std::list<Place *> &ofProgress : m_byProgress) {
                if (ofProgress.empty())
                    continue;
                Place &leastProgress = *ofProgress.front();
                const Table::Id id = leastProgress.m_id;
                evict(leastProgress);
                m_table.remove(id);
                ++m_progressEvictions;
                break;
            }
        }
    }
    // Otherwise the table makes the oldest socket of a peer that holds the most give way.
    const auto evicted = [this](const PeerKey &, std::shared_ptr<Place> &oldest) { evict(*oldest); };
    Table::Id id = 0;
    switch (m_table.insert(key, admitted, Table::WhenNoOtherGivesWay::Refuse, evicted, &id)) {
    case Table::Outcome::Inserted:
        break;
    case Table::Outcome::RefusedAtShare:
        return Admission::OverAddressLimit;
    case Table::Outcome::RefusedFull:
        return Admission::OverAllLimit;
    }
    admitted->m_id = id;
    std::list<Place *> &unread = m_byProgress[size_t(Progress::Unread)];
    unread.push_back(admitted.get());
    admitted->m_inProgress = std::prev(unread.end());
    *place = std::move(admitted);
    m_countChanged.notify_all();
    return Admission::Admitted;
}

void UndecidedSocketCounter::evict(Place &place)
{
    forget(place);
    if (place.m_onEvicted) {
        const std::function<void()> onEvicted = std::move(place.m_onEvicted);
        place.m_onEvicted = nullptr;
        onEvicted();
    }
}

void UndecidedSocketCounter::forget(Place &place)
{
    place.m_holds = false;
    m_byProgress[size_t(place.m_progress)].erase(place.m_inProgress);
}

bool UndecidedSocketCounter::watchEviction(Place &place, std::function<void()> onEvicted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!place.m_holds) {
        return false;
    }
    place.m_onEvicted = std::move(onEvicted);
    return true;
}

void UndecidedSocketCounter::advance(Place &place, Progress progress)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!place.m_holds || place.m_progress == progress)
        return;
    if (place.m_progress != Progress::Unread && progress < place.m_progress)
        return;
    std::list<Place *> &from = m_byProgress[size_t(place.m_progress)];
    std::list<Place *> &to = m_byProgress[size_t(progress)];
    to.splice(to.end(), from, place.m_inProgress);
    place.m_progress = progress;
}

bool UndecidedSocketCounter::settle(Place &place)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    place.m_onEvicted = nullptr;
    if (!place.m_holds) {
        return false;
    }
    forget(place);
    m_table.remove(place.m_id);
    m_countChanged.notify_all();
    return true;
}

void UndecidedSocketCounter::release(Place &place)
{
    settle(place);
}

int UndecidedSocketCounter::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_table.size();
}

int UndecidedSocketCounter::countOf(const PeerKey &key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_table.countOf(key);
}

int UndecidedSocketCounter::countAt(Progress progress) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_byProgress[size_t(progress)].size());
}

int UndecidedSocketCounter::maxPerKey() const
{
    return qMin(m_maxPerAddress, m_table.share());
}

bool UndecidedSocketCounter::waitForCount(int count, int timeoutMillis) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_countChanged.wait_for(
        lock, std::chrono::milliseconds(timeoutMillis), [&] { return m_table.size() == count; });
}

qint64 UndecidedSocketCounter::evictions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_table.evictions() + m_progressEvictions;
}

qint64 UndecidedSocketCounter::visits() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_table.visits();
}
