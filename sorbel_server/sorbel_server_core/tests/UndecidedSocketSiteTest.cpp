#include "listener/UndecidedSocketCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using SiteTestPlace = std::shared_ptr<UndecidedSocketCounter::Place>;
using SiteTestAdmission = UndecidedSocketCounter::Admission;
using SiteTestProgress = UndecidedSocketCounter::Progress;

// The address ::1 of the /64 prefix 2001:db8:<site>:<prefix>::/64.
QHostAddress siteTestPrefix(int site, int prefix)
{
    return QHostAddress(QStringLiteral("2001:db8:%1:%2::1").arg(site, 0, 16).arg(prefix, 0, 16));
}

// Every draw falls on the ClientHello at hand: the first of an interval begins.
quint64 siteTestFirstDraw(quint64)
{
    return 0;
}

} // namespace

// Keys that each send one ClientHello, all within one handshake interval while every
// handshake thread is busy, and abandon every handshake that begins; then once more in the next
// interval. The /64 prefixes of one /48 site begin as one IPv4 address does, one per interval
// once it has lost its standing, and their abandons make one entry in the table of standings, however many
// prefixes there are; prefixes of as many sites, or IPv4 addresses, are peers of their own.
TEST(UndecidedSocketSiteTest, ThePrefixesOfOneSiteBeginAsOneNewAddress)
{
    struct Case
    {
        const char *name;
        int keys;
        std::function<QHostAddress(int)> keyOf;
        // Handshakes begun in the first interval and in the next.
        int begunFirst;
        int begunNext;
        int countedPeers;
    };
    // One address begins its first with standing, then, its entry new, one in the interval.
    const std::vector<Case> cases = {
        {"IPv4 addresses", 1000, [](int i) { return QHostAddress(quint32(0x0A000000u + quint32(i))); }, 1000,
            1000, 1000},
        {"one prefix of each of as many sites", 1000, [](int i) { return siteTestPrefix(i, 0); }, 1000, 1000,
            1000},
        {"one IPv4 address", 1000, [](int) { return QHostAddress(QStringLiteral("192.0.2.1")); }, 2, 1, 1},
        {"prefixes of one site", 1000, [](int i) { return siteTestPrefix(1, i); }, 2, 1, 1},
        {"every prefix of one site", 65536, [](int i) { return siteTestPrefix(1, i); }, 2, 1, 1},
        {"addresses of one prefix", 1000,
            [](int i) { return QHostAddress(QStringLiteral("2001:db8:1:7::%1").arg(i, 0, 16)); }, 2, 1, 1},
    };
    constexpr qint64 Interval = UndecidedSocketCounter::HandshakeIntervalWithoutStandingMillis;
    constexpr qint64 Start = 100 * UndecidedSocketCounter::StandingWindowMillis;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = Start;
        UndecidedSocketCounter counter(
            64, 64, [&now] { return now; }, [] { return true; }, siteTestFirstDraw);
        std::vector<int> begun(2, 0);
        for (int interval = 0; interval < 2; ++interval) {
            for (int i = 0; i < c.keys; ++i) {
                now = Start + interval * Interval + i * (Interval - 1) / c.keys;
                SiteTestPlace place;
                ASSERT_EQ(counter.tryAdmit(c.keyOf(i), &place, SiteTestProgress::PartlyShown),
                    SiteTestAdmission::Admitted);
                if (counter.beginHandshake(*place)) {
                    ++begun[size_t(interval)];
                    counter.peerLeft(*place);
                }
                counter.release(*place);
            }
        }
        EXPECT_EQ(begun[0], c.begunFirst);
        EXPECT_EQ(begun[1], c.begunNext);
        EXPECT_EQ(counter.countedPeers(), c.countedPeers);
    }
}

// A prefix is judged by its site's standing until its own entry shows a completed or abandoned
// handshake: a new prefix has its site's standing, a prefix that completed its handshakes keeps
// its own beside a site whose other prefixes abandon theirs, and one that abandons more than
// it completes has none though its site has; once its own handshakes are older than the window,
// its site's standing is its own again. Prefixes A, B and C of one site, D of another; N a new
// prefix of the first site. Handshakes abandoned after they began.
TEST(UndecidedSocketSiteTest, APrefixKeepsItsOwnStandingWhateverItsSite)
{
    // Wait: the clock moves on by the window.
    enum Prefix { A, B, C, D, N, PrefixCount, Wait = PrefixCount };
    struct Act
    {
        Prefix prefix;
        bool completes;
        int times = 1;
    };
    struct Case
    {
        const char *name;
        std::vector<Act> acts;
        // Whether A, B and N have standing afterwards.
        bool a;
        bool b;
        bool n;
    };
    const std::vector<Case> cases = {
        {"a new prefix of a site whose prefixes complete their handshakes", {{A, true}}, true, true, true},
        {"a new prefix of a site whose other prefixes abandon more than they complete",
            {{A, true}, {B, false}, {C, false, 2}}, true, false, false},
        {"a prefix that completed keeps its standing beside them", {{A, true, 2}, {B, false, 20}}, true,
            false, false},
        {"a prefix that abandons more than it completes, in a site that completes more",
            {{A, true, 3}, {B, true}, {B, false, 2}}, true, false, true},
        {"another site's abandons count for nothing here", {{A, true}, {D, false, 5}}, true, true, true},
        {"a new site's prefix that abandons", {{B, false}}, false, false, false},
        {"a prefix whose completed handshakes are older than a minute", {{A, true}, {Wait, true}, {B, false}},
            false, false, false},
    };
    const QHostAddress prefixes[PrefixCount] = {siteTestPrefix(1, 1), siteTestPrefix(1, 2),
        siteTestPrefix(1, 3), siteTestPrefix(2, 1), siteTestPrefix(1, 9)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 100 * UndecidedSocketCounter::StandingWindowMillis;
        // With room: every handshake begins.
        UndecidedSocketCounter counter(64, 64, [&now] { return now; });
        for (const Act &act : c.acts) {
            if (act.prefix == Wait) {
                now += UndecidedSocketCounter::StandingWindowMillis;
                continue;
            }
            for (int i = 0; i < act.times; ++i) {
                SiteTestPlace place;
                ASSERT_EQ(counter.tryAdmit(prefixes[act.prefix], &place, SiteTestProgress::PartlyShown),
                    SiteTestAdmission::Admitted);
                ASSERT_TRUE(counter.beginHandshake(*place));
                if (act.completes)
                    counter.handshakeDone(*place);
                else
                    counter.peerLeft(*place);
                counter.release(*place);
                now += 10;
            }
        }
        EXPECT_EQ(counter.hasStanding(prefixes[A]), c.a);
        EXPECT_EQ(counter.hasStanding(prefixes[B]), c.b);
        EXPECT_EQ(counter.hasStanding(prefixes[N]), c.n);
    }
}
