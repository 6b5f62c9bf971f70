#include "impl/UdpReplayWindow.h"

#include <QtEndian>

#include <algorithm>
#include <bit>

namespace udp_datagram_processor_impl {

namespace {
constexpr size_t replayWindowMinSlotCount = 32;
} // namespace

UdpReplayWindow::UdpReplayWindow(qsizetype capacity)
    : m_capacity(std::clamp<qsizetype>(capacity, 1, MaxCapacity))
{ }

quint64 UdpReplayWindow::fingerprint(const char *iv)
{
    return qFromUnaligned<quint64>(iv) ^ qFromUnaligned<quint64>(iv + 8);
}

size_t UdpReplayWindow::homeSlot(quint64 fingerprint) const
{
    // Multiplicative hashing spreads even vectors of a poor generator (e.g. a counter).
    return size_t((fingerprint * 0x9E3779B97F4A7C15ull) >> m_slotShift);
}

bool UdpReplayWindow::contains(const char *iv) const
{
    if (m_slots.empty())
        return false;
    const quint64 wanted = fingerprint(iv);
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = homeSlot(wanted); m_slots[slot] != 0; slot = (slot + 1) & mask) {
        if (m_ring[m_slots[slot] - 1] == wanted)
            return true;
    }
    return false;
}

void UdpReplayWindow::insert(const char *iv)
{
    const quint64 value = fingerprint(iv);
    if (m_ring.size() < size_t(m_capacity)) {
        m_ring.push_back(value);
        // At most half of the slots are in use, so every probe ends at an empty one.
        if (m_ring.size() * 2 > m_slots.size())
            rebuildIndex(std::max(replayWindowMinSlotCount, m_slots.size() * 2));
        else
            placeInIndex(quint16(m_ring.size()));
        return;
    }
    const auto entry = quint16(m_oldest + 1);
    removeFromIndex(entry);
    m_ring[m_oldest] = value;
    placeInIndex(entry);
    m_oldest = (m_oldest + 1) % m_ring.size();
}

void UdpReplayWindow::clear()
{
    std::vector<quint64>().swap(m_ring);
    std::vector<quint16>().swap(m_slots);
    m_oldest = 0;
    m_slotShift = 64;
}

void UdpReplayWindow::placeInIndex(quint16 entry)
{
    const size_t mask = m_slots.size() - 1;
    size_t slot = homeSlot(m_ring[entry - 1]);
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = entry;
}

void UdpReplayWindow::removeFromIndex(quint16 entry)
{
    const size_t mask = m_slots.size() - 1;
    size_t hole = homeSlot(m_ring[entry - 1]);
    while (m_slots[hole] != entry)
        hole = (hole + 1) & mask;
    // Backward shift: an entry further along the probe run moves into the hole unless its
    // home slot lies cyclically in (hole, its slot], where the hole does not break its run.
    for (size_t slot = (hole + 1) & mask; m_slots[slot] != 0; slot = (slot + 1) & mask) {
        const size_t home = homeSlot(m_ring[m_slots[slot] - 1]);
        const bool staysReachable
            = hole <= slot ? (hole < home && home <= slot) : (hole < home || home <= slot);
        if (staysReachable)
            continue;
        m_slots[hole] = m_slots[slot];
        hole = slot;
    }
    m_slots[hole] = 0;
}

void UdpReplayWindow::rebuildIndex(size_t slotCount)
{
    m_slots.assign(slotCount, 0);
    m_slotShift = 64 - std::countr_zero(slotCount);
    for (size_t index = 0; index < m_ring.size(); ++index)
        placeInIndex(quint16(index + 1));
}

} // namespace udp_datagram_processor_impl
