#include "listener/UndecidedSocketCounter.h"

UndecidedSocketCounter::UndecidedSocketCounter(int maxInAll, int maxPerAddress)
    : m_maxInAll(maxInAll)
    , m_maxPerAddress(maxPerAddress)
{ }

UndecidedSocketCounter::Admission UndecidedSocketCounter::tryAdmit(const QHostAddress &peer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count >= m_maxInAll) {
        return Admission::OverAllLimit;
    }
    int &ofAddress = m_perAddress[peer];
    if (ofAddress >= m_maxPerAddress) {
        if (ofAddress == 0) {
            m_perAddress.remove(peer);
        }
        return Admission::OverAddressLimit;
    }
    ++ofAddress;
    ++m_count;
    return Admission::Admitted;
}

void UndecidedSocketCounter::release(const QHostAddress &peer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_perAddress.find(peer);
    if (found == m_perAddress.end()) {
        return;
    }
    if (--found.value() <= 0) {
        m_perAddress.erase(found);
    }
    --m_count;
}

int UndecidedSocketCounter::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}
