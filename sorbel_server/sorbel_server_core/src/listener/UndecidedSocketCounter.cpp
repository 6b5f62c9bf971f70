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
    if (m_table.countOf(key) >= m_maxPerAddress) {
        return Admission::OverAddressLimit;
    }
    const auto evicted = [](const PeerKey &, std::shared_ptr<Place> &oldest) {
        oldest->m_holds = false;
        if (oldest->m_onEvicted) {
            const std::function<void()> onEvicted = std::move(oldest->m_onEvicted);
            oldest->m_onEvicted = nullptr;
            onEvicted();
        }
    };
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
    *place = std::move(admitted);
    m_countChanged.notify_all();
    return Admission::Admitted;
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

void UndecidedSocketCounter::release(Place &place)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    place.m_onEvicted = nullptr;
    if (place.m_holds) {
        place.m_holds = false;
        m_table.remove(place.m_id);
        m_countChanged.notify_all();
    }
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
    return m_table.evictions();
}

qint64 UndecidedSocketCounter::visits() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_table.visits();
}
