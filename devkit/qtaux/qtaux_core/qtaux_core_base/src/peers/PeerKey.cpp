/*
 * Reduces a host address to the bytes that identify a peer, and turns such bytes back into text.
 * The constructor and siteKey() fill only the leading bytes that count and leave the rest zero,
 * because comparison and hashing read the whole array.
 */
#include "peers/PeerKey.h"

#include <cstring>

PeerKey::PeerKey(const QHostAddress &address)
{
    bool isIPv4 = false;
    // Asked before the protocol, since an IPv4 address mapped into IPv6 also reports IPv6Protocol
    // and would otherwise share one /64 key with all other mapped addresses.
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (isIPv4) {
        m_family = Family::IPv4;
        m_bytes[0] = quint8(ipv4 >> 24);
        m_bytes[1] = quint8(ipv4 >> 16);
        m_bytes[2] = quint8(ipv4 >> 8);
        m_bytes[3] = quint8(ipv4);
        return;
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol) {
        return;
    }
    const Q_IPV6ADDR ipv6 = address.toIPv6Address();
    m_family = Family::IPv6Prefix64;
    std::memcpy(m_bytes.data(), &ipv6, 8);
}

PeerKey PeerKey::siteKey() const
{
    if (m_family != Family::IPv6Prefix64 && m_family != Family::IPv6Prefix48)
        return PeerKey();
    PeerKey site;
    site.m_family = Family::IPv6Prefix48;
    // Six bytes are the 48 bits of the site.
    std::memcpy(site.m_bytes.data(), m_bytes.data(), 6);
    return site;
}

QString PeerKey::toString() const
{
    switch (m_family) {
    case Family::None:
        break;
    case Family::IPv4:
        return QHostAddress(quint32(m_bytes[0]) << 24 | quint32(m_bytes[1]) << 16 | quint32(m_bytes[2]) << 8
            | quint32(m_bytes[3]))
            .toString();
    case Family::IPv6Prefix64: {
        // Zeroed first, as only the prefix bytes are copied in.
        Q_IPV6ADDR ipv6 {};
        std::memcpy(&ipv6, m_bytes.data(), 8);
        return QHostAddress(ipv6).toString() + QStringLiteral("/64");
    }
    case Family::IPv6Prefix48: {
        Q_IPV6ADDR ipv6 {};
        std::memcpy(&ipv6, m_bytes.data(), 6);
        return QHostAddress(ipv6).toString() + QStringLiteral("/48");
    }
    }
    return QString();
}
