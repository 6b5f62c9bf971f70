#include "peers/PeerKey.h"
#include "peers/BoundedLruTable.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <list>
#include <vector>

namespace {

struct PeerKeyCase
{
    const char *left;
    const char *right;
    bool samePeer;
};

} // namespace

// IPv4 addresses are peers of their own; IPv6 addresses are one peer per /64 prefix; an IPv4
// address mapped into IPv6 is the IPv4 peer; the scope of a link-local address does not count.
TEST(PeerKeyTest, IPv4ByAddressAndIPv6ByItsSixtyFourBitPrefix)
{
    const PeerKeyCase cases[] = {
        {"192.0.2.1", "192.0.2.1", true},
        {"192.0.2.1", "192.0.2.2", false},
        {"127.0.0.1", "127.0.0.2", false},
        {"192.0.2.1", "::ffff:192.0.2.1", true},
        {"::ffff:192.0.2.1", "::ffff:192.0.2.9", false},
        {"2001:db8:1:2::1", "2001:db8:1:2::1", true},
        {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
        {"2001:db8:1:2:8000::", "2001:db8:1:2::", true},
        {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
        {"2001:db8:1:2::1", "2001:db9:1:2::1", false},
        {"2001:db8:1:2::1", "2001:db8:1:102::1", false},
        {"fe80::1%1", "fe80::2%2", true},
        {"::1", "::2", true},
        {"::1", "0.0.0.1", false},
    };
    for (const PeerKeyCase &c : cases) {
        const QHostAddress left {QString::fromLatin1(c.left)};
        const QHostAddress right {QString::fromLatin1(c.right)};
        ASSERT_FALSE(left.isNull()) << c.left;
        ASSERT_FALSE(right.isNull()) << c.right;
        const PeerKey leftKey(left);
        const PeerKey rightKey(right);
        EXPECT_EQ(leftKey == rightKey, c.samePeer) << c.left << " / " << c.right;
        if (c.samePeer) {
            EXPECT_EQ(qHash(leftKey, 7), qHash(rightKey, 7)) << c.left << " / " << c.right;
            EXPECT_EQ(leftKey.toString(), rightKey.toString());
        }
    }
}

TEST(PeerKeyTest, PrintsTheAddressOrThePrefix)
{
    EXPECT_EQ(PeerKey(QHostAddress(QStringLiteral("192.0.2.7"))).toString(), QStringLiteral("192.0.2.7"));
    EXPECT_EQ(
        PeerKey(QHostAddress(QStringLiteral("::ffff:192.0.2.7"))).toString(), QStringLiteral("192.0.2.7"));
    EXPECT_EQ(PeerKey(QHostAddress(QStringLiteral("2001:db8:1:2:3:4:5:6"))).toString(),
        QStringLiteral("2001:db8:1:2::/64"));
    EXPECT_TRUE(PeerKey().isNull());
    EXPECT_TRUE(PeerKey(QHostAddress()).isNull());
    EXPECT_EQ(PeerKey(QHostAddress()), PeerKey());
    EXPECT_NE(PeerKey(QHostAddress(QStringLiteral("0.0.0.0"))), PeerKey());
}

// An IPv6 peer's site is its /48 prefix, one key for all its /64 prefixes and none of another
// site's, and a /48 key is no /64 key; IPv4 addresses, mapped ones too, belong to no site.
TEST(PeerKeyTest, AnIPv6PrefixsSiteIsItsFortyEightBitPrefix)
{
    struct Case
    {
        const char *address;
        const char *site;
    };
    const Case cases[] = {
        {"2001:db8:1:2::1", "2001:db8:1::/48"},
        {"2001:db8:1:ffff:ffff:ffff:ffff:ffff", "2001:db8:1::/48"},
        {"2001:db8:1::", "2001:db8:1::/48"},
        {"2001:db8:2:2::1", "2001:db8:2::/48"},
        {"2001:db8:100:2::1", "2001:db8:100::/48"},
        {"2001:db9:1:2::1", "2001:db9:1::/48"},
        {"fe80::1%1", "fe80::/48"},
        {"192.0.2.1", ""},
        {"::ffff:192.0.2.1", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        const QHostAddress address {QString::fromLatin1(c.address)};
        ASSERT_FALSE(address.isNull());
        const PeerKey site = PeerKey(address).siteKey();
        EXPECT_EQ(site.toString(), QString::fromLatin1(c.site));
        EXPECT_EQ(site.isNull(), *c.site == '\0');
        EXPECT_EQ(site.siteKey(), site);
    }
    const PeerKey prefix(QHostAddress(QStringLiteral("2001:db8:1:2::1")));
    EXPECT_EQ(prefix.siteKey(), PeerKey(QHostAddress(QStringLiteral("2001:db8:1:3::1"))).siteKey());
    EXPECT_NE(prefix.siteKey(), PeerKey(QHostAddress(QStringLiteral("2001:db8:2:2::1"))).siteKey());
    EXPECT_NE(PeerKey(QHostAddress(QStringLiteral("2001:db8:1::"))), prefix.siteKey());
    EXPECT_EQ(prefix.siteKey().family(), PeerKey::Family::IPv6Prefix48);
    EXPECT_TRUE(PeerKey().siteKey().isNull());
}

// The table keeps at most its bound; the least recently used entry gives way to a newcomer,
// and a use moves an entry to the end of the order. No call visits more than two entries,
// however full the table is.
TEST(BoundedLruTableTest, TheLeastRecentlyUsedEntryGivesWayAndNoCallScans)
{
    BoundedLruTable<PeerKey, int> table(3);
    const auto key = [](int n) { return PeerKey(QHostAddress(quint32(0x0A000000 + n))); };
    QStringList evicted;
    const auto note = [&evicted](const PeerKey &k, int &value) {
        evicted.append(k.toString() + QLatin1Char('=') + QString::number(value));
    };
    bool inserted = false;
    table.obtain(key(1), 1, note, &inserted);
    EXPECT_TRUE(inserted);
    table.obtain(key(2), 2, note);
    table.obtain(key(3), 3, note);
    EXPECT_EQ(table.size(), 3);
    ASSERT_NE(table.use(key(1)), nullptr); // 2 is now the oldest
    table.obtain(key(4), 4, note, &inserted);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(evicted, QStringList {QStringLiteral("10.0.0.2=2")});
    EXPECT_EQ(table.use(key(2)), nullptr);
    EXPECT_EQ(*table.oldestKey(), key(3));
    table.obtain(key(3), 99, note, &inserted);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(*table.peek(key(3)), 3);
    EXPECT_EQ(*table.oldestKey(), key(1));
    EXPECT_TRUE(table.remove(key(1)));
    EXPECT_FALSE(table.remove(key(1)));
    EXPECT_EQ(table.size(), 2);
    EXPECT_EQ(table.evictions(), 1);

    BoundedLruTable<PeerKey, int> big(4096);
    for (int n = 0; n < 10000; ++n) {
        const qint64 before = big.visits();
        big.obtain(key(n), n);
        EXPECT_LE(big.visits() - before, 2) << n;
    }
    EXPECT_EQ(big.size(), 4096);
    EXPECT_EQ(big.evictions(), 10000 - 4096);
    EXPECT_EQ(*big.oldestKey(), key(10000 - 4096));
}

// Small tables find their entries without an index, larger ones build it and drop it again
// once small: through growth and shrinking across the threshold the table behaves exactly as
// a plain list in order of use, also with entries placed as the oldest (only into room, never
// displacing one).
TEST(BoundedLruTableTest, SmallAndIndexedTablesKeepTheSameOrder)
{
    for (const int maxEntries : {1, 3, 4, 5, 8, 32}) {
        SCOPED_TRACE(maxEntries);
        BoundedLruTable<int, int> table(maxEntries);
        std::list<std::pair<int, int>> model;
        quint32 state = 12345u + quint32(maxEntries);
        const auto next = [&state](int bound) {
            state = state * 1103515245u + 12345u;
            return int((state >> 8) % quint32(bound));
        };
        for (int step = 0; step < 4000; ++step) {
            const int key = next(12);
            const auto inModel = std::find_if(
                model.begin(), model.end(), [key](const auto &entry) { return entry.first == key; });
            switch (next(5)) {
            case 0: {
                int evictedKey = -1;
                table.obtain(key, step, [&evictedKey](const int &evicted, int &) { evictedKey = evicted; });
                if (inModel != model.end()) {
                    model.splice(model.end(), model, inModel);
                } else {
                    if (int(model.size()) == maxEntries) {
                        ASSERT_EQ(evictedKey, model.front().first);
                        model.pop_front();
                    }
                    model.emplace_back(key, step);
                }
                break;
            }
            case 1: {
                const int *value = table.use(key);
                ASSERT_EQ(value != nullptr, inModel != model.end());
                if (value != nullptr) {
                    ASSERT_EQ(*value, inModel->second);
                    model.splice(model.end(), model, inModel);
                }
                break;
            }
            case 2:
                ASSERT_EQ(table.remove(key), inModel != model.end());
                if (inModel != model.end()) {
                    model.erase(inModel);
                }
                break;
            case 3: {
                const bool isInserted = inModel == model.end() && int(model.size()) < maxEntries;
                ASSERT_EQ(table.insertAsOldest(key, step), isInserted);
                if (isInserted) {
                    model.emplace_front(key, step);
                }
                break;
            }
            default:
                if (next(3) == 0) {
                    table.removeOldest();
                    if (!model.empty()) {
                        model.pop_front();
                    }
                }
                break;
            }
            ASSERT_EQ(table.size(), int(model.size()));
            std::vector<std::pair<int, int>> entries;
            table.forEach(
                [&entries](const int &entryKey, int &value) { entries.emplace_back(entryKey, value); });
            const std::vector<std::pair<int, int>> expected(model.begin(), model.end());
            ASSERT_EQ(entries, expected) << "step " << step;
        }
    }
}
