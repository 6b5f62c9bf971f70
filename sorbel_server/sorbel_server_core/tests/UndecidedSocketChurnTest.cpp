#include "listener/UndecidedSocketCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

using ChurnTestPlace = std::shared_ptr<UndecidedSocketCounter::Place>;
using ChurnTestAdmission = UndecidedSocketCounter::Admission;
using ChurnTestProgress = UndecidedSocketCounter::Progress;

// Draws of a generator with a fixed seed, so that a run repeats.
UndecidedSocketCounter::Draw churnTestSeededDraw()
{
    auto generator = std::make_shared<std::mt19937_64>(11);
    return [generator](
               quint64 bound) { return std::uniform_int_distribution<quint64>(0, bound - 1)(*generator); };
}

// A key's handshakes, one after the other, each begun at once (the server has room), then
// completed or abandoned by its peer.
void churnTestHandshakes(UndecidedSocketCounter &counter, const QHostAddress &key, int count, bool completes)
{
    for (int i = 0; i < count; ++i) {
        ChurnTestPlace place;
        ASSERT_EQ(
            counter.tryAdmit(key, &place, ChurnTestProgress::PartlyShown), ChurnTestAdmission::Admitted);
        ASSERT_TRUE(counter.beginHandshake(*place));
        if (completes)
            counter.handshakeDone(*place);
        else
            counter.peerLeft(*place);
        counter.release(*place);
    }
}

// An honest key's ClientHellos, count at once, all before any handshake is done; those that begin
// complete. *begun: how many began.
void churnTestBurst(UndecidedSocketCounter &counter, const QHostAddress &key, int count, int *begun)
{
    std::vector<ChurnTestPlace> places(static_cast<size_t>(count));
    for (ChurnTestPlace &place : places)
        ASSERT_EQ(
            counter.tryAdmit(key, &place, ChurnTestProgress::PartlyShown), ChurnTestAdmission::Admitted);
    std::vector<bool> hasBegun;
    for (const ChurnTestPlace &place : places)
        hasBegun.push_back(counter.beginHandshake(*place));
    *begun = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        if (hasBegun[i]) {
            ++*begun;
            counter.handshakeDone(*places[i]);
        }
        counter.release(*places[i]);
    }
}

} // namespace

// More addresses than the table of standings holds, in turn at 4,000 (or 8,000) ClientHellos a
// second, or fresh ones that never come back, each abandoning the handshakes it begins, while
// every handshake thread is busy: every address of the flood comes back after the table forgot
// it, a new key each time. Beside it, new honest keys ask for several handshakes at once and
// complete those that begin: a browser's six from a fresh address, or an office's five from one
// address every 6 s. A new key's handshakes begin as large a share as the flood's keys' do,
// however many it asks for at once: the newcomers' rights are shared by draw among their
// ClientHellos of the interval, not taken first come first served by the flood's keys that come
// one after the other (nor does a key new to the table take the handshake time of the one it
// displaces), and where the flood's keys come back owing the handshakes they abandoned, a
// larger share: theirs draw from what the keys that owe nothing leave. An address that completed
// five handshakes before the flood and logs in every 5 s keeps its standing and begins every
// handshake, beside the new keys with standing that have gone quiet.
TEST(UndecidedSocketChurnTest, ANewKeyAskingForSeveralAtOnceBeginsAsOftenAsTheFloodsKeys)
{
    constexpr qint64 WarmUpMillis = 10000;
    constexpr qint64 FloodMillis = 40000;
    constexpr qint64 KnownEveryMillis = 5000;
    constexpr qint64 Start = 100 * UndecidedSocketCounter::StandingWindowMillis;
    struct Case
    {
        const char *name;
        int floodKeys;
        int perSecond;
        // The ClientHellos of each handshake interval come within its first burstMillis, or
        // evenly through it (0).
        qint64 burstMillis;
        int atOnce;
        qint64 everyMillis;
        // Each time from a fresh address, or always from the same one.
        bool isFresh;
        // At least this part of the flood's share (see below).
        double ofFloodShare;
        // The flood's keys that began a handshake come back owing it, whether the table still
        // holds them or forgot them, and draw after the new key: the keys that owe nothing
        // (the new one, and the flood's that were refused the time before) are fewer than
        // their rights, and all but a few of the new key's handshakes begin.
        bool isOwingFloodBehind;
    };
    const std::vector<Case> cases = {
        {"20,000 addresses at 4,000/s, a new browser's six at once", 20000, 4000, 0, 6, 500, true, 1, true},
        // Each address of the flood twice an interval.
        {"20,000 addresses at 8,000/s, a new browser's six at once", 20000, 8000, 0, 6, 500, true, 1, true},
        // The rights are drawn among as many ClientHellos as the interval before had, so that those
        // after a burst find rights left for them; fewer than their share, though (about 0.85 of
        // the flood's), where first come first served leaves them about a quarter of it.
        {"20,000 addresses at 4,000/s in bursts of 1 s, a new browser's six at once", 20000, 4000, 1000, 6,
            500, true, 0.75, true},
        {"20,000 addresses at 4,000/s, a new office's five at once every 6 s", 20000, 4000, 0, 5, 6000, false,
            1, false},
        // Fresh addresses only, 16,385 every 4 s.
        {"fresh addresses at 4,096/s, a new browser's six at once", std::numeric_limits<int>::max(), 4096, 0,
            6, 500, true, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = Start;
        UndecidedSocketCounter counter(
            64, 64, [&now] { return now; }, [] { return true; }, churnTestSeededDraw());
        const QHostAddress known(QStringLiteral("198.51.100.200"));
        int knownAsked = 0;
        int knownBegun = 0;
        const auto knownLogsIn = [&] {
            ChurnTestPlace place;
            ASSERT_EQ(counter.tryAdmit(known, &place, ChurnTestProgress::PartlyShown),
                ChurnTestAdmission::Admitted);
            ++knownAsked;
            if (counter.beginHandshake(*place)) {
                ++knownBegun;
                counter.handshakeDone(*place);
            }
            counter.release(*place);
        };
        for (int i = 0; i < 5; ++i)
            ASSERT_NO_FATAL_FAILURE(knownLogsIn());
        qint64 nextKnownAt = Start + KnownEveryMillis;
        int floodAsked = 0;
        int floodBegun = 0;
        int newAsked = 0;
        int newBegun = 0;
        int newcomers = 0;
        qint64 nextNewcomerAt = Start + WarmUpMillis;
        constexpr qint64 Interval = UndecidedSocketCounter::HandshakeIntervalWithoutStandingMillis;
        const int ticks = int(FloodMillis * c.perSecond / 1000);
        int sent = 0;
        for (int tick = 0; tick < ticks; ++tick) {
            now = Start + qint64(tick) * 1000 / c.perSecond;
            const bool counts = now >= Start + WarmUpMillis;
            // Start is at an interval's start.
            const qint64 intoInterval = (now - Start) % Interval;
            const int atTick = c.burstMillis == 0 ? 1
                : intoInterval < c.burstMillis    ? int(Interval / c.burstMillis)
                                                  : 0;
            for (int j = 0; j < atTick; ++j) {
                ChurnTestPlace place;
                ASSERT_EQ(counter.tryAdmit(QHostAddress(quint32(0x0A000000u + quint32(sent++ % c.floodKeys))),
                              &place, ChurnTestProgress::PartlyShown),
                    ChurnTestAdmission::Admitted);
                floodAsked += counts ? 1 : 0;
                if (counter.beginHandshake(*place)) {
                    floodBegun += counts ? 1 : 0;
                    counter.peerLeft(*place);
                }
                counter.release(*place);
            }
            if (now >= nextKnownAt) {
                nextKnownAt += KnownEveryMillis;
                ASSERT_NO_FATAL_FAILURE(knownLogsIn());
            }
            if (now < nextNewcomerAt)
                continue;
            nextNewcomerAt += c.everyMillis;
            const QHostAddress newcomer(quint32(0xC6336400u + quint32(c.isFresh ? newcomers : 0)));
            ++newcomers;
            int begun = 0;
            ASSERT_NO_FATAL_FAILURE(churnTestBurst(counter, newcomer, c.atOnce, &begun));
            newAsked += c.atOnce;
            newBegun += begun;
        }
        ASSERT_GT(floodAsked, 0);
        ASSERT_GT(newAsked, 0);
        // As large a share as the flood's, within three standard deviations of the newcomers'
        // sample.
        const double floodShare = c.ofFloodShare * floodBegun / floodAsked;
        const double expected = floodShare * newAsked;
        EXPECT_GE(newBegun, expected - 3 * std::sqrt(expected * (1 - floodShare)))
            << newBegun << " of " << newAsked << " new handshakes began, " << floodBegun << " of "
            << floodAsked << " of the flood's";
        if (c.isOwingFloodBehind) {
            EXPECT_GE(newBegun, 0.95 * newAsked)
                << newBegun << " of " << newAsked << " new handshakes began, " << floodBegun << " of "
                << floodAsked << " of the flood's, whose keys come back owing";
        }
        EXPECT_EQ(knownBegun, knownAsked);
        EXPECT_TRUE(counter.hasStanding(known));
        EXPECT_LE(counter.countedPeers(), 2 * UndecidedSocketCounter::MaxCountedPeers);
    }
}

// A key that abandoned ten handshakes (all begun: the server had room), and completed three
// after them or none, needs as many completed handshakes to regain its standing whether the
// table remembered it or forgot it among a churn of fresh keys owing debts (each abandoned three,
// or as many as it did), and a fresh key after the same churn needs one only: what a key owed
// follows it, no other key's debt takes its place, and no other key takes it up.
TEST(UndecidedSocketChurnTest, AForgottenKeyOwesWhatItOwedAndNoOtherKeysDebt)
{
    constexpr qint64 Start = 100 * UndecidedSocketCounter::StandingWindowMillis;
    struct Case
    {
        const char *name;
        int abandoned;
        int completedBefore;
        // Fresh keys that come after it, and what each abandons.
        int churnKeys;
        int churnAbandons;
        int completedToRegain;
    };
    constexpr int Table = UndecidedSocketCounter::MaxCountedPeers;
    const std::vector<Case> cases = {
        {"remembered", 10, 0, 0, 0, 10},
        {"forgotten, back as a new key", 10, 0, 2 * Table, 3, 10},
        {"forgotten among three tables of keys owing as much", 10, 0, 3 * Table, 10, 10},
        {"remembered, three completed before", 10, 3, 0, 0, 7},
        {"forgotten, three completed before", 10, 3, 2 * Table, 3, 7},
        {"a fresh key after the churn", 0, 0, 2 * Table, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = Start;
        UndecidedSocketCounter counter(64, 64, [&now] { return now; });
        const auto handshakes = [&](const QHostAddress &key, int count, bool completes) {
            churnTestHandshakes(counter, key, count, completes);
        };
        const QHostAddress key(QStringLiteral("203.0.113.9"));
        ASSERT_NO_FATAL_FAILURE(handshakes(key, c.abandoned, false));
        ASSERT_NO_FATAL_FAILURE(handshakes(key, c.completedBefore, true));
        now += UndecidedSocketCounter::StandingStepMillis;
        for (int i = 0; i < c.churnKeys; ++i) {
            ASSERT_NO_FATAL_FAILURE(
                handshakes(QHostAddress(quint32(0x0A000000u + quint32(i))), c.churnAbandons, false));
        }
        ASSERT_FALSE(counter.hasStanding(key));
        int completed = 0;
        while (!counter.hasStanding(key) && completed < 100) {
            ASSERT_NO_FATAL_FAILURE(handshakes(key, 1, true));
            ++completed;
        }
        EXPECT_EQ(completed, c.completedToRegain) << "completed handshakes to regain the standing";
        EXPECT_LE(counter.countedPeers(), 2 * UndecidedSocketCounter::MaxCountedPeers);
    }
}

// The flood's new keys come at a rate that changes from one handshake interval to the next, as a
// busy server reads them, and a new browser's six ClientHellos come at once, late in an interval
// or early in it. Its six are as likely to begin as the flood's ClientHellos wherever they fall:
// an interval with more ClientHellos than the one before has no end in which every newcomer is
// refused because its rights were drawn among fewer, so a browser's whole burst does not fail
// together there.
TEST(UndecidedSocketChurnTest, ANewKeysBurstBeginsAsOftenAsTheFloodsWhereverItFallsInTheInterval)
{
    constexpr qint64 Start = 100 * UndecidedSocketCounter::StandingWindowMillis;
    constexpr qint64 Interval = UndecidedSocketCounter::HandshakeIntervalWithoutStandingMillis;
    constexpr qint64 WarmUpMillis = 2 * Interval;
    constexpr int Intervals = 24;
    constexpr int FloodKeys = 20000;
    struct Case
    {
        const char *name;
        // The flood's ClientHellos a second in the even and in the odd intervals.
        int evenPerSecond;
        int oddPerSecond;
        // When the browser's six come, into each interval.
        qint64 burstAtMillis;
    };
    const std::vector<Case> cases = {
        {"steady, late in the interval", 4000, 4000, 4700},
        {"a fifth more every other interval, late in the interval", 3600, 4400, 4700},
        {"a fifth more every other interval, early in the interval", 3600, 4400, 300},
        {"a fifth fewer every other interval, late in the interval", 4400, 3600, 4700},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = Start;
        UndecidedSocketCounter counter(
            64, 64, [&now] { return now; }, [] { return true; }, churnTestSeededDraw());
        int sent = 0;
        int floodAsked = 0;
        int floodBegun = 0;
        int newAsked = 0;
        int newBegun = 0;
        int newcomers = 0;
        for (int interval = 0; interval < Intervals; ++interval) {
            const qint64 intervalStart = Start + interval * Interval;
            const int perSecond = interval % 2 == 0 ? c.evenPerSecond : c.oddPerSecond;
            const int ticks = int(Interval * perSecond / 1000);
            bool hasBurst = false;
            for (int tick = 0; tick < ticks; ++tick) {
                now = intervalStart + qint64(tick) * 1000 / perSecond;
                const bool counts = now >= Start + WarmUpMillis;
                ChurnTestPlace place;
                ASSERT_EQ(counter.tryAdmit(QHostAddress(quint32(0x0A000000u + quint32(sent++ % FloodKeys))),
                              &place, ChurnTestProgress::PartlyShown),
                    ChurnTestAdmission::Admitted);
                floodAsked += counts ? 1 : 0;
                if (counter.beginHandshake(*place)) {
                    floodBegun += counts ? 1 : 0;
                    counter.peerLeft(*place);
                }
                counter.release(*place);
                if (!counts || hasBurst || now < intervalStart + c.burstAtMillis)
                    continue;
                hasBurst = true;
                const QHostAddress newcomer(quint32(0xC6336400u + quint32(newcomers++)));
                int begun = 0;
                ASSERT_NO_FATAL_FAILURE(churnTestBurst(counter, newcomer, 6, &begun));
                newAsked += 6;
                newBegun += begun;
            }
        }
        ASSERT_GT(floodAsked, 0);
        ASSERT_GT(newAsked, 0);
        // The flood's keys are drawn too: not all of them begin.
        ASSERT_LT(floodBegun, floodAsked);
        const double floodShare = double(floodBegun) / floodAsked;
        const double expected = floodShare * newAsked;
        EXPECT_GE(newBegun, expected - 3 * std::sqrt(expected * (1 - floodShare)))
            << newBegun << " of " << newAsked << " new handshakes began, " << floodBegun << " of "
            << floodAsked << " of the flood's";
        EXPECT_LE(counter.countedPeers(), 2 * UndecidedSocketCounter::MaxCountedPeers);
    }
}

// A run of quiet peers with standing (2,000 that each completed a handshake) are the oldest of a
// full table, and the flood's keys that each abandon a handshake make it forget, more of them
// than the table holds: every quiet peer keeps its standing, however long the run.
TEST(UndecidedSocketChurnTest, ARunOfQuietPeersWithStandingIsNotForgottenAtItsEnd)
{
    constexpr qint64 Start = 100 * UndecidedSocketCounter::StandingWindowMillis;
    constexpr int QuietPeers = 2000;
    qint64 now = Start;
    UndecidedSocketCounter counter(64, 64, [&now] { return now; });
    const auto handshake
        = [&](const QHostAddress &key, bool completes) { churnTestHandshakes(counter, key, 1, completes); };
    const auto quiet = [](int i) { return QHostAddress(quint32(0xC6330000u + quint32(i))); };
    for (int i = 0; i < QuietPeers; ++i)
        ASSERT_NO_FATAL_FAILURE(handshake(quiet(i), true));
    const int floodKeys = UndecidedSocketCounter::MaxCountedPeers + 100;
    for (int i = 0; i < floodKeys; ++i)
        ASSERT_NO_FATAL_FAILURE(handshake(QHostAddress(quint32(0x0A000000u + quint32(i))), false));
    // A key never seen has no standing only while the table forgets peers without it.
    ASSERT_FALSE(counter.hasStanding(QHostAddress(QStringLiteral("203.0.113.77"))))
        << "the table forgot no peer without standing";
    int forgotten = 0;
    for (int i = 0; i < QuietPeers; ++i)
        forgotten += counter.hasStanding(quiet(i)) ? 0 : 1;
    EXPECT_EQ(forgotten, 0) << forgotten << " of " << QuietPeers << " quiet peers were forgotten";
    EXPECT_LE(counter.countedPeers(), 2 * UndecidedSocketCounter::MaxCountedPeers);
}
