#include "listener/TcpListenerSettings.h"
#include "listener/UndecidedSocketCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

namespace {

using StandingTestPlace = std::shared_ptr<UndecidedSocketCounter::Place>;
using StandingTestAdmission = UndecidedSocketCounter::Admission;
using StandingTestProgress = UndecidedSocketCounter::Progress;

// Makes the peer lose its standing: one of its sockets shows a byte and is closed by the peer
// before its first record is done, with nothing completed.
void standingTestAbandon(UndecidedSocketCounter &counter, const QHostAddress &peer)
{
    StandingTestPlace place;
    ASSERT_EQ(
        counter.tryAdmit(peer, &place, StandingTestProgress::PartlyShown), StandingTestAdmission::Admitted);
    counter.peerLeft(*place);
    counter.release(*place);
    ASSERT_FALSE(counter.hasStanding(peer));
}

QHostAddress standingTestPeer(int index)
{
    return QHostAddress(QStringLiteral("192.0.2.%1").arg(index + 1));
}

// Every draw falls on the ClientHello at hand: the first of an interval begins.
quint64 standingTestFirstDraw(quint64)
{
    return 0;
}

// Draws of a generator with a fixed seed, so that a run repeats.
UndecidedSocketCounter::Draw standingTestSeededDraw()
{
    auto generator = std::make_shared<std::mt19937_64>(7);
    return [generator](
               quint64 bound) { return std::uniform_int_distribution<quint64>(0, bound - 1)(*generator); };
}

// The start of the handshake interval after the one of millis.
qint64 standingTestNextInterval(qint64 millis)
{
    constexpr qint64 Interval = UndecidedSocketCounter::HandshakeIntervalWithoutStandingMillis;
    return (millis / Interval + 1) * Interval;
}

} // namespace

// A full pool of four sockets of four peers and a newcomer of a fifth, on a clock that the test
// moves: which socket gives way, or whether the newcomer is refused. A socket whose first
// record is silent or only partly shown gives way, the one in the pool longest whenever it
// showed its bytes, and so does a handshake the server has answered, by how long its peer has
// owed the next move; while silent sockets hold more than half the pool, the one silent longest
// goes first, before any socket that has shown bytes; a socket of a peer without standing (its connections
// closed before their first record or handshake was done) gives way before any other, even a handshake under
// way, until its handshake is done; and a newcomer without standing takes no place of a peer with standing.
TEST(UndecidedSocketStandingTest, WhichPlaceGivesWayByProgressAndStanding)
{
    constexpr int Refused = -1;
    struct Pooled
    {
        StandingTestProgress progress;
        bool hasStanding;
        // Admitted just before the newcomer, not at the start.
        bool isRecent = false;
        // A silent one that shows a byte at this time (-1: never).
        qint64 showsAt = -1;
        // A handshake under way that is done.
        bool isHandshakeDone = false;
    };
    struct Case
    {
        const char *name;
        std::array<Pooled, 4> pool;
        bool newcomerHasStanding;
        int givesWay;
    };
    const StandingTestProgress S = StandingTestProgress::Silent;
    const StandingTestProgress P = StandingTestProgress::PartlyShown;
    const StandingTestProgress H = StandingTestProgress::Handshake;
    const std::vector<Case> cases = {
        {"young partial places of as many peers: the oldest gives way to an honest newcomer",
            {{{P, true}, {P, true}, {P, true}, {P, true}}}, true, 0},
        {"handshakes of peers that abandoned theirs give way to a newcomer with standing",
            {{{H, false}, {H, false}, {H, false}, {H, false}}}, true, 0},
        {"answered handshakes of peers with standing: the one whose peer has owed longest",
            {{{H, true, true}, {H, true}, {H, true}, {H, true}}}, true, 1},
        {"a handshake done of a peer without standing no longer gives way first",
            {{{H, false, true, -1, true}, {H, true}, {H, true}, {H, true}}}, true, 1},
        {"a silent place goes in turn with partial ones", {{{P, true}, {P, true}, {S, true}, {P, true}}},
            true, 0},
        {"so does one admitted just before the newcomer",
            {{{P, true}, {P, true}, {S, true, true}, {P, true}}}, true, 0},
        {"so does a partly shown one", {{{S, true, true}, {P, true}, {P, true}, {P, true}}}, true, 1},
        {"a place that showed its byte late gains nothing: the one in the pool longest goes",
            {{{S, true, false, 190}, {P, true}, {P, true}, {P, true}}}, true, 0},
        {"silent places holding half the pool go in turn with the rest",
            {{{H, true}, {S, true}, {P, true}, {S, true}}}, true, 0},
        {"silent places holding most of the pool go before a handshake owed longer, the oldest first",
            {{{H, true}, {S, true}, {S, true}, {S, true}}}, true, 1},
        {"the one silent longest, not the one admitted last",
            {{{H, true}, {S, true, true}, {S, true}, {S, true}}}, true, 2},
        {"a silent place that has shown its bytes since no longer counts among them",
            {{{H, true}, {S, true}, {S, true, false, 300}, {S, true}}}, true, 0},
        {"one that has shown its bytes since is no longer silent: the oldest still silent goes",
            {{{S, true, false, 300}, {S, true}, {S, true}, {S, true}}}, true, 1},
        {"a place of a peer without standing goes before a silent one",
            {{{S, true}, {P, true}, {H, false}, {P, true}}}, true, 2},
        {"a newcomer without standing takes the place of one without standing",
            {{{H, true}, {H, false}, {S, true}, {H, true}}}, false, 1},
        {"a newcomer without standing takes no place of peers with standing",
            {{{S, true}, {P, true}, {H, true}, {H, true}}}, false, Refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 0;
        UndecidedSocketCounter counter(4, 4, [&now] { return now; });
        const QHostAddress newcomerPeer(QStringLiteral("198.51.100.1"));
        for (int i = 0; i < 4; ++i) {
            if (!c.pool[size_t(i)].hasStanding)
                ASSERT_NO_FATAL_FAILURE(standingTestAbandon(counter, standingTestPeer(i)));
        }
        if (!c.newcomerHasStanding)
            ASSERT_NO_FATAL_FAILURE(standingTestAbandon(counter, newcomerPeer));
        std::vector<StandingTestPlace> places(4);
        std::vector<int> gaveWay(4, 0);
        // Admitted in the order of their times, as the accept thread admits them.
        std::array<int, 4> order = {0, 1, 2, 3};
        std::stable_sort(order.begin(), order.end(), [&c](int left, int right) {
            return c.pool[size_t(left)].isRecent < c.pool[size_t(right)].isRecent;
        });
        for (const int i : order) {
            const Pooled &pooled = c.pool[size_t(i)];
            now = pooled.isRecent ? 450 : i;
            ASSERT_EQ(counter.tryAdmit(standingTestPeer(i), &places[size_t(i)], pooled.progress == S ? S : P),
                StandingTestAdmission::Admitted);
            if (pooled.progress == H) {
                ASSERT_TRUE(counter.beginHandshake(*places[size_t(i)]));
                counter.handshakeStarted(*places[size_t(i)]);
            }
            if (pooled.isHandshakeDone)
                counter.handshakeDone(*places[size_t(i)]);
            ASSERT_TRUE(counter.watchEviction(*places[size_t(i)], [&gaveWay, i] { ++gaveWay[size_t(i)]; }));
        }
        for (int i = 0; i < 4; ++i) {
            if (c.pool[size_t(i)].showsAt >= 0) {
                now = c.pool[size_t(i)].showsAt;
                counter.advance(*places[size_t(i)], P);
            }
        }

        now = 500;
        StandingTestPlace newcomer;
        EXPECT_EQ(counter.tryAdmit(newcomerPeer, &newcomer),
            c.givesWay == Refused ? StandingTestAdmission::OverAllLimit : StandingTestAdmission::Admitted);
        std::vector<int> expected(4, 0);
        if (c.givesWay != Refused)
            expected[size_t(c.givesWay)] = 1;
        EXPECT_EQ(gaveWay, expected);
        EXPECT_EQ(counter.count(), 4);
    }
}

// The handshake limit of a peer without standing bites only while something is short: the pool
// is full or every handshake thread is busy. With room, six handshakes at once (a browser
// opening a page) all begin; when short, one per interval, and a peer with standing is never
// held. The handshakes begun with room count for the interval once it is short; the next
// interval lets one more begin.
TEST(UndecidedSocketStandingTest, TheHandshakeLimitBitesOnlyWhileSomethingIsShort)
{
    constexpr int Pool = 48;
    constexpr int AtOnce = 6;
    struct Case
    {
        const char *name;
        bool hasStanding;
        bool isPoolFull;
        bool areThreadsBusy;
        // Handshakes begun with room just before.
        bool hasBegunWithRoom = false;
        int begin;
    };
    const std::vector<Case> cases = {
        {"room in the pool and a free handshake thread: all begin", false, false, false, false, AtOnce},
        {"every handshake thread busy: one begins", false, false, true, false, 1},
        {"the pool full: one begins", false, true, false, false, 1},
        {"both short: one begins", false, true, true, false, 1},
        {"short after handshakes begun with room: none begins", false, false, true, true, 0},
        {"a peer with standing, both short: all begin", true, true, true, false, AtOnce},
    };
    const QHostAddress peer(QStringLiteral("192.0.2.200"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 0;
        bool areThreadsBusy = false;
        UndecidedSocketCounter counter(
            Pool, Pool, [&now] { return now; }, [&areThreadsBusy] { return areThreadsBusy; },
            standingTestFirstDraw);
        if (!c.hasStanding)
            ASSERT_NO_FATAL_FAILURE(standingTestAbandon(counter, peer));
        if (c.hasBegunWithRoom) {
            StandingTestPlace earlier;
            ASSERT_EQ(counter.tryAdmit(peer, &earlier, StandingTestProgress::PartlyShown),
                StandingTestAdmission::Admitted);
            ASSERT_TRUE(counter.beginHandshake(*earlier));
            counter.handshakeStarted(*earlier);
            counter.release(*earlier);
        }
        std::vector<StandingTestPlace> others;
        if (c.isPoolFull) {
            for (int i = 0; i < Pool - AtOnce; ++i) {
                StandingTestPlace other;
                ASSERT_EQ(counter.tryAdmit(standingTestPeer(i), &other, StandingTestProgress::PartlyShown),
                    StandingTestAdmission::Admitted);
                others.push_back(other);
            }
        }
        std::vector<StandingTestPlace> places(AtOnce);
        for (StandingTestPlace &place : places)
            ASSERT_EQ(counter.tryAdmit(peer, &place, StandingTestProgress::PartlyShown),
                StandingTestAdmission::Admitted);
        ASSERT_EQ(counter.count() == Pool, c.isPoolFull);
        areThreadsBusy = c.areThreadsBusy;
        now = 1000;
        int begun = 0;
        for (const StandingTestPlace &place : places)
            begun += counter.beginHandshake(*place) ? 1 : 0;
        EXPECT_EQ(begun, c.begin);
        EXPECT_EQ(counter.countAt(StandingTestProgress::Handshake), c.begin);

        // Once the interval has passed, one more.
        if (c.begin == 1) {
            now = standingTestNextInterval(now) - 1;
            EXPECT_FALSE(counter.beginHandshake(*places[1]));
            now += 1;
            EXPECT_TRUE(counter.beginHandshake(*places[1]));
        }
    }
}

// A peer loses its standing when the handshakes it abandoned outnumber those it completed
// within the last minute: one abandon with nothing completed is enough, while an office whose
// members complete theirs keeps it beside one client that abandons. Abandons count at most one
// more than half the handshakes the peer began. Closes that are no abandonment do not count: a
// silent socket's, one after its handshake was done, and one counted again.
TEST(UndecidedSocketStandingTest, StandingIsLostWhileAbandonsOutnumberCompletedHandshakes)
{
    enum class Act {
        // Closed after a byte, before its first record was whole.
        Abandon,
        // Closed after its handshake began.
        AbandonHandshake,
        Complete,
        // A silent socket closed by its peer.
        SilentClose,
        // A socket closed by its peer after its handshake was done.
        CloseAfterHandshake,
        // A socket whose close is told three times.
        AbandonToldThrice,
        // The clock moves on by the window less one step, or by one step.
        WaitWindowButAStep,
        WaitAStep,
    };
    struct Case
    {
        const char *name;
        std::vector<Act> acts;
        bool hasStanding;
    };
    const std::vector<Case> cases = {
        {"one abandon with nothing completed", {Act::Abandon}, false},
        {"an office's completed handshakes outnumber one client's abandons",
            {Act::Complete, Act::Complete, Act::Complete, Act::Abandon, Act::Complete, Act::Abandon}, true},
        {"abandons of handshakes begun outnumber completed ones",
            {Act::Complete, Act::AbandonHandshake, Act::AbandonHandshake}, false},
        {"abandons beyond one more than half the handshakes begun count for nothing",
            {Act::Complete, Act::Abandon, Act::Abandon, Act::Abandon, Act::Abandon}, true},
        {"four completed of five begun outweigh any number of abandons",
            {Act::Complete, Act::Complete, Act::Complete, Act::Complete, Act::AbandonHandshake, Act::Abandon,
                Act::Abandon, Act::Abandon, Act::Abandon, Act::Abandon, Act::Abandon},
            true},
        {"but not half of them completed",
            {Act::Complete, Act::AbandonHandshake, Act::AbandonHandshake, Act::Abandon, Act::Abandon}, false},
        {"as many completed as abandoned", {Act::Abandon, Act::Complete}, true},
        {"a silent socket's close is none, and earns nothing", {Act::SilentClose}, true},
        {"a close after its handshake is done is none", {Act::CloseAfterHandshake, Act::Abandon}, true},
        {"a close counts once", {Act::AbandonToldThrice, Act::Complete}, true},
        {"an abandon still counts until a minute has passed", {Act::Abandon, Act::WaitWindowButAStep}, false},
        {"a minute after the abandon, it is back, though not earned",
            {Act::Abandon, Act::WaitWindowButAStep, Act::WaitAStep}, true},
        {"a completed handshake earns standing for a minute", {Act::Complete, Act::WaitWindowButAStep}, true},
        {"and no longer", {Act::Complete, Act::WaitWindowButAStep, Act::WaitAStep}, true},
        {"completed handshakes older than a minute make up for nothing",
            {Act::Complete, Act::Complete, Act::WaitWindowButAStep, Act::WaitAStep, Act::Abandon}, false},
    };
    const QHostAddress peer(QStringLiteral("192.0.2.100"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 100 * UndecidedSocketCounter::StandingStepMillis;
        UndecidedSocketCounter counter(64, 64, [&now] { return now; });
        const auto admit = [&] {
            StandingTestPlace place;
            EXPECT_EQ(counter.tryAdmit(peer, &place, StandingTestProgress::PartlyShown),
                StandingTestAdmission::Admitted);
            return place;
        };
        for (const Act act : c.acts) {
            switch (act) {
            case Act::Abandon:
            case Act::AbandonHandshake:
            case Act::AbandonToldThrice: {
                const StandingTestPlace place = admit();
                ASSERT_NE(place, nullptr);
                if (act == Act::AbandonHandshake) {
                    ASSERT_TRUE(counter.beginHandshake(*place));
                    counter.handshakeStarted(*place);
                }
                for (int i = 0; i < (act == Act::AbandonToldThrice ? 3 : 1); ++i)
                    counter.peerLeft(*place);
                counter.release(*place);
                break;
            }
            case Act::Complete:
            case Act::CloseAfterHandshake: {
                const StandingTestPlace place = admit();
                ASSERT_NE(place, nullptr);
                ASSERT_TRUE(counter.beginHandshake(*place));
                counter.handshakeStarted(*place);
                counter.handshakeDone(*place);
                if (act == Act::CloseAfterHandshake)
                    counter.peerLeft(*place);
                counter.release(*place);
                break;
            }
            case Act::SilentClose: {
                StandingTestPlace place;
                ASSERT_EQ(counter.tryAdmit(peer, &place), StandingTestAdmission::Admitted);
                counter.peerLeft(*place);
                counter.release(*place);
                break;
            }
            case Act::WaitWindowButAStep:
                now += UndecidedSocketCounter::StandingWindowMillis
                    - UndecidedSocketCounter::StandingStepMillis;
                break;
            case Act::WaitAStep:
                now += UndecidedSocketCounter::StandingStepMillis;
                break;
            }
        }
        EXPECT_EQ(counter.hasStanding(peer), c.hasStanding);
    }
}

// A full pool of one place, held by a peer with standing, and a newcomer of another peer with
// standing: whether the place gives way, and whether its giving way counts as an abandon of its
// peer. It does when the peer owed the next move of a handshake after showing bytes, once
// whether the peer closes the socket before or after (the peer completed one handshake before:
// two abandons would outnumber it), and never for a place whose handshake is done.
TEST(UndecidedSocketStandingTest, APlaceGivenWayWhileItsPeerOwedItsHandshakeCountsAsAbandoned)
{
    enum class Held {
        Silent,
        PartlyShown,
        // Its whole ClientHello waits for the server: to be read, or let begin and in its
        // thread's queue.
        WaitingForTheServer,
        LetBeginWaitingInTheQueue,
        Answered,
        AnsweredThenClosed,
        // Closed by the peer, its close counted, and given way before the socket has gone.
        ClosedThenGivenWay,
        HandshakeDone,
    };
    struct Case
    {
        const char *name;
        Held held;
        bool givesWay;
        bool keepsStanding;
    };
    const std::vector<Case> cases = {
        {"silent", Held::Silent, true, true},
        {"its first record partly shown", Held::PartlyShown, true, false},
        {"its ClientHello waiting for the server", Held::WaitingForTheServer, false, true},
        {"its ClientHello let begin, waiting in its thread's queue", Held::LetBeginWaitingInTheQueue, false,
            true},
        {"its ClientHello answered", Held::Answered, true, false},
        {"its ClientHello answered, then closed by the peer", Held::AnsweredThenClosed, true, true},
        {"closed by the peer, then given way", Held::ClosedThenGivenWay, true, true},
        {"its handshake done, its first frame owed", Held::HandshakeDone, true, true},
    };
    const QHostAddress holder(QStringLiteral("192.0.2.10"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 0;
        UndecidedSocketCounter counter(1, 1, [&now] { return now; });
        // Before: one handshake completed, or abandoned after it began (the one done then makes
        // up for it, and no abandon more would).
        const bool closes = c.held == Held::AnsweredThenClosed || c.held == Held::ClosedThenGivenWay;
        if (closes || c.held == Held::HandshakeDone) {
            StandingTestPlace earlier;
            ASSERT_EQ(counter.tryAdmit(holder, &earlier, StandingTestProgress::PartlyShown),
                StandingTestAdmission::Admitted);
            ASSERT_TRUE(counter.beginHandshake(*earlier));
            counter.handshakeStarted(*earlier);
            if (closes)
                counter.handshakeDone(*earlier);
            else
                counter.peerLeft(*earlier);
            counter.release(*earlier);
        }
        StandingTestPlace place;
        ASSERT_EQ(
            counter.tryAdmit(holder, &place,
                c.held == Held::Silent ? StandingTestProgress::Silent : StandingTestProgress::PartlyShown),
            StandingTestAdmission::Admitted);
        if (c.held == Held::WaitingForTheServer)
            counter.advance(*place, StandingTestProgress::Handshake);
        if (c.held != Held::Silent && c.held != Held::PartlyShown && c.held != Held::WaitingForTheServer)
            ASSERT_TRUE(counter.beginHandshake(*place));
        if (c.held != Held::LetBeginWaitingInTheQueue)
            counter.handshakeStarted(*place);
        if (c.held == Held::HandshakeDone)
            counter.handshakeDone(*place);
        if (c.held == Held::ClosedThenGivenWay)
            counter.peerLeft(*place);
        bool gaveWay = false;
        ASSERT_TRUE(counter.watchEviction(*place, [&gaveWay] { gaveWay = true; }));

        now = 1000;
        StandingTestPlace newcomer;
        EXPECT_EQ(counter.tryAdmit(QHostAddress(QStringLiteral("198.51.100.1")), &newcomer),
            c.givesWay ? StandingTestAdmission::Admitted : StandingTestAdmission::OverAllLimit);
        EXPECT_EQ(gaveWay, c.givesWay);
        if (c.held == Held::AnsweredThenClosed)
            counter.peerLeft(*place);
        counter.release(*place);
        EXPECT_EQ(counter.hasStanding(holder), c.keepsStanding);
    }
}

// A key that sends a ClientHello every 500 ms for a minute while every handshake thread is
// busy, beside new honest keys that each complete a handshake 250 ms after it, in a pool of one
// place. A key that holds its handshakes until they give way to the honest newcomers, and sends
// the next at once, begins no more than one that abandons them: the first with its standing,
// then one per interval. A handshake refused is closed by the server.
TEST(UndecidedSocketStandingTest, AKeyThatHoldsItsHandshakesBeginsNoMoreThanOneThatAbandonsThem)
{
    constexpr qint64 Minute = 60000;
    constexpr qint64 Every = 500;
    constexpr int WithoutStanding
        = 1 + int(Minute / UndecidedSocketCounter::HandshakeIntervalWithoutStandingMillis);
    enum class Behaviour { Abandons, Holds, Completes };
    struct Case
    {
        const char *name;
        Behaviour behaviour;
        int begun;
    };
    const std::vector<Case> cases = {
        {"abandons", Behaviour::Abandons, WithoutStanding},
        {"holds until given way", Behaviour::Holds, WithoutStanding},
        {"completes", Behaviour::Completes, int(Minute / Every)},
    };
    const QHostAddress key(QStringLiteral("203.0.113.5"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 0;
        UndecidedSocketCounter counter(
            1, 1, [&now] { return now; }, [] { return true; }, standingTestFirstDraw);
        int begun = 0;
        int honestBegun = 0;
        StandingTestPlace held;
        for (int round = 0; round < int(Minute / Every); ++round) {
            now = round * Every;
            StandingTestPlace place;
            ASSERT_EQ(counter.tryAdmit(key, &place, StandingTestProgress::PartlyShown),
                StandingTestAdmission::Admitted);
            if (!counter.beginHandshake(*place)) {
                counter.release(*place);
            } else {
                ++begun;
                counter.handshakeStarted(*place);
                if (c.behaviour == Behaviour::Abandons)
                    counter.peerLeft(*place);
                if (c.behaviour == Behaviour::Completes)
                    counter.handshakeDone(*place);
                if (c.behaviour == Behaviour::Holds)
                    held = place;
                else
                    counter.release(*place);
            }

            now += Every / 2;
            StandingTestPlace honest;
            ASSERT_EQ(counter.tryAdmit(QHostAddress(quint32(0xC6336400u + quint32(round))), &honest,
                          StandingTestProgress::PartlyShown),
                StandingTestAdmission::Admitted);
            ASSERT_TRUE(counter.beginHandshake(*honest));
            counter.handshakeStarted(*honest);
            counter.handshakeDone(*honest);
            counter.release(*honest);
            ++honestBegun;
            // The held one has given way to it, and its peer learns so only now.
            if (held) {
                counter.release(*held);
                held.reset();
            }
        }
        EXPECT_EQ(begun, c.begun);
        EXPECT_EQ(honestBegun, int(Minute / Every));
    }
}

// An office behind one address while every handshake thread is busy: five handshakes at once
// every 6 s, beside one client of the same address that abandons a handshake every 2 s, one
// right before each five. The address has no standing at the start: that client abandoned
// three handshakes the server had begun. The one handshake an interval lets begin is drawn
// among the interval's ClientHellos, not given to the client that comes first, and the
// client's abandons count at most one more than half the handshakes begun, so the office's
// completed handshakes bring the standing back within a minute; from then on every handshake of
// the office begins. The client abandons after the server's answer, or closes before its
// handshake begins.
TEST(UndecidedSocketStandingTest, AnOfficeRegainsItsStandingWhileShortBesideOneAbandoningClient)
{
    constexpr int Rounds = 20;
    constexpr int AtOnce = 5;
    constexpr qint64 RoundMillis = 6000;
    // The rounds one standing window spans on the counter's clock.
    constexpr int RoundsPerStandingWindow = int(UndecidedSocketCounter::StandingWindowMillis / RoundMillis);
    constexpr qint64 Start = 100 * UndecidedSocketCounter::StandingWindowMillis;
    struct Case
    {
        const char *name;
        bool abandonsAfterAnswer;
    };
    const std::vector<Case> cases = {
        {"the client abandons after the server's answer", true},
        {"the client closes before its handshake begins", false},
    };
    const QHostAddress office(QStringLiteral("192.0.2.50"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = Start - RoundMillis;
        UndecidedSocketCounter counter(
            64, 64, [&now] { return now; }, [] { return true; }, standingTestSeededDraw());
        const auto abandon = [&](bool begins) {
            StandingTestPlace place;
            ASSERT_EQ(counter.tryAdmit(office, &place, StandingTestProgress::PartlyShown),
                StandingTestAdmission::Admitted);
            // A handshake refused is closed by the server: no abandonment.
            if (!begins || counter.beginHandshake(*place))
                counter.peerLeft(*place);
            counter.release(*place);
        };
        for (int i = 0; i < 3; ++i) {
            ASSERT_NO_FATAL_FAILURE(abandon(true));
            now += 2000;
        }
        ASSERT_FALSE(counter.hasStanding(office));

        int regainedAtRound = -1;
        int begunAfter = 0;
        int attemptedAfter = 0;
        int begun = 0;
        for (int round = 0; round < Rounds; ++round) {
            now = Start + round * RoundMillis;
            ASSERT_NO_FATAL_FAILURE(abandon(c.abandonsAfterAnswer));
            std::vector<StandingTestPlace> places(AtOnce);
            for (StandingTestPlace &place : places)
                ASSERT_EQ(counter.tryAdmit(office, &place, StandingTestProgress::PartlyShown),
                    StandingTestAdmission::Admitted);
            const bool hadStanding = regainedAtRound >= 0;
            for (const StandingTestPlace &place : places) {
                if (counter.beginHandshake(*place)) {
                    counter.handshakeDone(*place);
                    ++begun;
                    begunAfter += hadStanding ? 1 : 0;
                }
                attemptedAfter += hadStanding ? 1 : 0;
                counter.release(*place);
            }
            if (regainedAtRound < 0 && counter.hasStanding(office))
                regainedAtRound = round;
            for (const qint64 at : {2000, 4000}) {
                now = Start + round * RoundMillis + at;
                ASSERT_NO_FATAL_FAILURE(abandon(c.abandonsAfterAnswer));
            }
        }
        ASSERT_GE(regainedAtRound, 0) << "the office never regained its standing; " << begun << " of "
                                      << Rounds * AtOnce << " handshakes began";
        // A count of rounds, each moving the counter's clock on by RoundMillis: the standing comes
        // back within the rounds of one standing window.
        EXPECT_LT(regainedAtRound, RoundsPerStandingWindow)
            << "rounds before the office regained its standing";
        EXPECT_EQ(begunAfter, attemptedAfter);
        EXPECT_TRUE(counter.hasStanding(office));
    }
}

// A key forgotten right after it began a handshake without standing, and back at once as a new
// key, is owed nothing before its interval is over: the right it left is the newcomers' only
// from the next interval on, and it has no standing meanwhile.
TEST(UndecidedSocketStandingTest, AForgottenKeysDebtIsNotWiped)
{
    constexpr qint64 Start = 100 * UndecidedSocketCounter::StandingWindowMillis;
    qint64 now = Start;
    UndecidedSocketCounter counter(
        64, 64, [&now] { return now; }, [] { return true; }, standingTestFirstDraw);
    // Each key abandons one handshake, and begins the others without standing and leaves them.
    const auto churn = [&](quint32 first, int keys, int handshakes) {
        for (int i = 0; i < keys; ++i) {
            const QHostAddress key(first + quint32(i));
            for (int handshake = 0; handshake < handshakes; ++handshake) {
                StandingTestPlace place;
                ASSERT_EQ(counter.tryAdmit(key, &place, StandingTestProgress::PartlyShown),
                    StandingTestAdmission::Admitted);
                if (counter.beginHandshake(*place))
                    counter.peerLeft(*place);
                counter.release(*place);
            }
        }
    };
    const QHostAddress returning(QStringLiteral("203.0.113.9"));
    ASSERT_NO_FATAL_FAILURE(churn(returning.toIPv4Address(), 1, 2));
    ASSERT_FALSE(counter.hasStanding(returning));
    // The rest of the table, then one key more: the returning key is the one forgotten.
    ASSERT_NO_FATAL_FAILURE(churn(0x0A000000u, UndecidedSocketCounter::MaxCountedPeers - 1, 2));
    ASSERT_NO_FATAL_FAILURE(churn(0x0B000000u, 1, 1));
    ASSERT_FALSE(counter.hasStanding(returning));

    StandingTestPlace place;
    ASSERT_EQ(counter.tryAdmit(returning, &place, StandingTestProgress::PartlyShown),
        StandingTestAdmission::Admitted);
    EXPECT_FALSE(counter.beginHandshake(*place)) << "a forgotten key began again within its interval";
    now = standingTestNextInterval(now);
    EXPECT_TRUE(counter.beginHandshake(*place)) << "the right the forgotten key left was lost";
    counter.release(*place);
}

// A peer that cycles more keys than the table of standings holds gains nothing: the keys the
// table forgets without standing are replaced by keys that begin without it, with the
// handshake time of the key they displace, so the handshake limit still bites. The table stays
// bounded. Rounds of keys that each abandon every handshake, at once, while the handshake
// threads are busy.
TEST(UndecidedSocketStandingTest, MoreKeysThanTheTableHoldsGainNothing)
{
    constexpr int Rounds = 3;
    // Well after the clock's start.
    constexpr qint64 Start = 10 * UndecidedSocketCounter::StandingWindowMillis;
    struct Case
    {
        const char *name;
        int keys;
    };
    const std::vector<Case> cases = {
        {"as many keys as the table holds", UndecidedSocketCounter::MaxCountedPeers},
        {"more keys than the table holds", UndecidedSocketCounter::MaxCountedPeers + 3616},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 0;
        UndecidedSocketCounter counter(
            64, 64, [&now] { return now; }, [] { return true; });
        std::vector<int> begunPerRound(Rounds, 0);
        std::vector<int> withStandingPerRound(Rounds, 0);
        for (int round = 0; round < Rounds; ++round) {
            for (int i = 0; i < c.keys; ++i) {
                // 2001:db8:i::/64, each its own key and site; all within one handshake interval.
                const QHostAddress key(QStringLiteral("2001:db8:%1::").arg(i, 0, 16));
                // The test's clock spreads every round's keys within one handshake interval.
                now = Start
                    + (qint64(round) * c.keys + i)
                        * (UndecidedSocketCounter::HandshakeIntervalWithoutStandingMillis - 1)
                        / (qint64(Rounds) * c.keys);
                withStandingPerRound[size_t(round)] += counter.hasStanding(key) ? 1 : 0;
                StandingTestPlace place;
                ASSERT_EQ(counter.tryAdmit(key, &place, StandingTestProgress::PartlyShown),
                    StandingTestAdmission::Admitted);
                if (counter.beginHandshake(*place)) {
                    ++begunPerRound[size_t(round)];
                    counter.peerLeft(*place);
                }
                counter.release(*place);
            }
        }
        // The first round begins a handshake per key, the second at most the one a key without
        // standing may begin; afterwards the limit holds every key, however many they are.
        EXPECT_GE(begunPerRound[0], UndecidedSocketCounter::MaxCountedPeers);
        EXPECT_LE(begunPerRound[1], c.keys);
        EXPECT_EQ(begunPerRound[2], 0);
        EXPECT_EQ(withStandingPerRound[1], 0);
        EXPECT_EQ(withStandingPerRound[2], 0);
        EXPECT_LE(counter.countedPeers(), UndecidedSocketCounter::MaxCountedPeers);
        EXPECT_EQ(counter.count(), 0);
    }
}

// A table that forgets peers without standing treats a new key so only for a minute after the
// last such key was forgotten; a key new to it gets its standing back with one handshake done.
TEST(UndecidedSocketStandingTest, ANewKeyOfAForgettingTableBeginsWithoutStandingForAMinute)
{
    qint64 now = 0;
    UndecidedSocketCounter counter(64, 64, [&now] { return now; });
    for (int i = 0; i <= UndecidedSocketCounter::MaxCountedPeers; ++i)
        ASSERT_NO_FATAL_FAILURE(
            standingTestAbandon(counter, QHostAddress(quint32(0x0A000000u + quint32(i)))));
    const QHostAddress fresh(QStringLiteral("203.0.113.7"));
    EXPECT_FALSE(counter.hasStanding(fresh));
    StandingTestPlace place;
    ASSERT_EQ(
        counter.tryAdmit(fresh, &place, StandingTestProgress::PartlyShown), StandingTestAdmission::Admitted);
    ASSERT_TRUE(counter.beginHandshake(*place));
    counter.handshakeStarted(*place);
    counter.handshakeDone(*place);
    counter.release(*place);
    EXPECT_TRUE(counter.hasStanding(fresh));

    const QHostAddress later(QStringLiteral("203.0.113.8"));
    now += UndecidedSocketCounter::StandingWindowMillis - 1;
    EXPECT_FALSE(counter.hasStanding(later));
    now += 1;
    EXPECT_TRUE(counter.hasStanding(later));
}
