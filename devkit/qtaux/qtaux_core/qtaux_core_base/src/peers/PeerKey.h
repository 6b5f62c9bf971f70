#pragma once

#include <QHashFunctions>
#include <QHostAddress>
#include <QString>

#include <array>

// Who a peer is for every per-peer limit, share and log table: an IPv4 address as it is, an
// IPv6 address by its /64 prefix (a host is given a /64, so every address in it is the same
// peer). IPv4 addresses mapped into IPv6 (::ffff:a.b.c.d) are their IPv4 address; the scope
// of a link-local address plays no part.
//
// An IPv6 peer also belongs to a site, its /48 prefix: what one organisation (or one attacker)
// commonly holds, 65,536 /64 prefixes. A rule that must not count each /64 of a site as a peer
// of its own counts the site (siteKey).
class PeerKey
{
public:
    enum class Family : quint8 {
        None,
        IPv4,
        IPv6Prefix64,
        IPv6Prefix48,
    };

    // A null key (no peer): equal only to other null keys.
    PeerKey() = default;
    explicit PeerKey(const QHostAddress &address);

    static PeerKey of(const QHostAddress &address) { return PeerKey(address); }

    bool isNull() const { return m_family == Family::None; }
    Family family() const { return m_family; }
    // The key of the site an IPv6 prefix belongs to, its /48 (itself for a /48); a null key for
    // IPv4 and for a null key.
    PeerKey siteKey() const;
    // "192.0.2.1" for IPv4, "2001:db8:1:2::/64" or "2001:db8:1::/48" for an IPv6 prefix, "" for
    // a null key.
    QString toString() const;

    friend bool operator==(const PeerKey &left, const PeerKey &right)
    {
        return left.m_family == right.m_family && left.m_bytes == right.m_bytes;
    }
    friend bool operator!=(const PeerKey &left, const PeerKey &right) { return !(left == right); }
    friend size_t qHash(const PeerKey &key, size_t seed = 0) noexcept
    {
        return qHashBits(key.m_bytes.data(), key.m_bytes.size(), seed ^ size_t(key.m_family));
    }

private:
    // IPv4: the four bytes first, the rest zero; IPv6: the prefix's first eight (or six) bytes,
    // the rest zero.
    std::array<quint8, 16> m_bytes {};
    Family m_family = Family::None;
};

// For std::unordered_map and friends.
template<> struct std::hash<PeerKey>
{
    size_t operator()(const PeerKey &key) const noexcept { return qHash(key); }
};
