#pragma once

#include <QtGlobal>

#include <vector>

namespace udp_datagram_processor_impl {

// The initialisation vectors of a session's most recent authentic datagrams, so that a
// datagram seen before is known as a replay.
//
// Every sealed block starts with 16 random bytes drawn by its sender, and a session's key
// changes every hour, so under one key a repeated vector means a repeated datagram. The
// window remembers the newest `capacity` vectors of the session in arrival order: the oldest
// leaves when a new one comes into a full window. Each vector is kept as a 64-bit
// fingerprint (both halves folded together): two distinct random vectors share one with a
// chance of about capacity / 2^64, while a replay always carries the very same vector.
//
// Memory grows with use up to 8 bytes per vector in a ring plus 2 bytes per slot of an
// open-addressing index at most half full: 96 KiB for the default capacity, nothing for a
// session that has sent no datagram. Vectors enter only after their datagram opened under
// the session's key, so the index holds random values that no peer chooses.
class UdpReplayWindow
{
public:
    static constexpr qsizetype IvLength = 16;
    static constexpr qsizetype DefaultCapacity = 8192;
    static constexpr qsizetype MaxCapacity = 65535;

    // The capacity is clamped to 1 .. MaxCapacity.
    explicit UdpReplayWindow(qsizetype capacity = DefaultCapacity);

    // `iv` points at IvLength bytes.
    bool contains(const char *iv) const;
    // Records a vector that the window does not contain; a full window forgets its oldest.
    void insert(const char *iv);
    // Forgets every vector and frees the memory.
    void clear();

    qsizetype size() const { return qsizetype(m_ring.size()); }
    qsizetype capacity() const { return m_capacity; }

private:
    static quint64 fingerprint(const char *iv);
    size_t homeSlot(quint64 fingerprint) const;
    // Enters the ring entry (its index + 1) in the index.
    void placeInIndex(quint16 entry);
    // Takes the ring entry (its index + 1) out of the index, closing the gap behind it.
    void removeFromIndex(quint16 entry);
    void rebuildIndex(size_t slotCount);

    qsizetype m_capacity = DefaultCapacity;
    // Fingerprints in arrival order; once full, m_oldest is the next one to go.
    std::vector<quint64> m_ring;
    size_t m_oldest = 0;
    // Linear probing; a slot holds a ring index + 1, or 0 when empty.
    std::vector<quint16> m_slots;
    int m_slotShift = 64;
};

} // namespace udp_datagram_processor_impl
