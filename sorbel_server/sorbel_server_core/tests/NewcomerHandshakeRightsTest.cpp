#include "listener/NewcomerHandshakeRights.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

namespace {

// Draws of a generator with a fixed seed, so that a run repeats.
NewcomerHandshakeRights::Draw newcomerTestDraw(quint64 seed)
{
    auto generator = std::make_shared<std::mt19937_64>(seed);
    return [generator](
               quint64 bound) { return std::uniform_int_distribution<quint64>(0, bound - 1)(*generator); };
}

// Rights of as many newcomers' entries, made in the interval before the first.
NewcomerHandshakeRights newcomerTestRights(int entries)
{
    NewcomerHandshakeRights rights;
    for (int i = 0; i < entries; ++i)
        rights.addEntry(0);
    return rights;
}

} // namespace

// The newcomers' ClientHellos of each interval, as many as a list gives, against the rights of
// a fixed number of newcomers' entries: each interval's handshakes begin by draw, those that
// begin beyond its rights (more ClientHellos came than the interval before had) are taken from
// the next interval's, so over many intervals the newcomers begin about as many handshakes as
// they have rights, never many more, however the ClientHellos of an interval rise or fall by a
// fifth, and the ClientHellos of an interval's end are as likely to begin as the others.
TEST(NewcomerHandshakeRightsTest, WhatBeginsBeyondAnIntervalsRightsIsTakenFromTheNext)
{
    constexpr int Entries = 1000;
    struct Case
    {
        const char *name;
        std::vector<int> askedPerInterval;
    };
    const std::vector<Case> cases = {
        {"steady", std::vector<int>(10, 1250)},
        {"a fifth more each interval", {1200, 1440, 1728, 2074, 2488, 2986, 3583, 4300, 5160, 6192}},
        {"a fifth fewer each interval", {6192, 5160, 4300, 3583, 2986, 2488, 2074, 1728, 1440, 1200}},
        {"more and fewer in turn", {1000, 1200, 1000, 1200, 1000, 1200, 1000, 1200, 1000, 1200}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const NewcomerHandshakeRights::Draw draw = newcomerTestDraw(5);
        NewcomerHandshakeRights rights = newcomerTestRights(Entries);
        int asked = 0;
        int begun = 0;
        // The last fifth of each interval.
        int askedAtEnd = 0;
        int begunAtEnd = 0;
        const int intervals = int(c.askedPerInterval.size());
        for (int interval = 1; interval <= intervals; ++interval) {
            const int count = c.askedPerInterval[size_t(interval - 1)];
            for (int i = 0; i < count; ++i) {
                const bool isAtEnd = i >= count * 4 / 5;
                const bool hasBegun = rights.mayBegin(interval, draw);
                asked += 1;
                begun += hasBegun ? 1 : 0;
                askedAtEnd += isAtEnd ? 1 : 0;
                begunAtEnd += isAtEnd && hasBegun ? 1 : 0;
            }
        }
        const int rightsInAll = Entries * intervals;
        // At most what one interval may take beyond its rights at the end of the list.
        EXPECT_LE(begun, rightsInAll + Entries / 4) << begun << " of " << asked << " began";
        EXPECT_GE(begun, int(0.75 * qMin(asked, rightsInAll))) << begun << " of " << asked << " began";
        EXPECT_GE(double(begunAtEnd) / askedAtEnd, 0.75 * begun / asked)
            << begunAtEnd << " of " << askedAtEnd << " at the intervals' ends, " << begun << " of " << asked
            << " in all";
    }
}

// Newcomers that owe abandoned handshakes draw from what the others leave: while those that owe
// nothing are fewer than the rights, they all begin and the owing share the rest; while they are
// more, they share the rights and the owing begin none. Each interval has as many ClientHellos of
// each kind as the one before, half of each kind before the other.
TEST(NewcomerHandshakeRightsTest, NewcomersOwingAbandonsDrawFromWhatTheOthersLeave)
{
    constexpr int Entries = 1000;
    constexpr int Intervals = 10;
    using Debt = NewcomerHandshakeRights::Debt;
    struct Case
    {
        const char *name;
        int clean;
        int owing;
        // Shares begun, within 0.05.
        double cleanShare;
        double owingShare;
    };
    const std::vector<Case> cases = {
        {"fewer clean than rights", 600, 1000, 1, 0.4},
        {"more clean than rights", 1250, 500, 0.8, 0},
        {"only owing", 0, 1250, 0, 0.8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const NewcomerHandshakeRights::Draw draw = newcomerTestDraw(7);
        NewcomerHandshakeRights rights = newcomerTestRights(Entries);
        std::array<int, 2> asked {};
        std::array<int, 2> begun {};
        for (int interval = 1; interval <= Intervals; ++interval) {
            // Half of each kind, then the rest of each: the owing first in odd intervals.
            const Debt first = interval % 2 == 1 ? Debt::Owing : Debt::None;
            const Debt second = first == Debt::Owing ? Debt::None : Debt::Owing;
            const auto countOf = [&c](Debt debt) { return debt == Debt::Owing ? c.owing : c.clean; };
            std::vector<Debt> order;
            for (const int half : {0, 1}) {
                for (const Debt debt : {first, second}) {
                    const int count = half == 0 ? countOf(debt) / 2 : countOf(debt) - countOf(debt) / 2;
                    order.insert(order.end(), size_t(count), debt);
                }
            }
            for (const Debt debt : order) {
                const bool hasBegun = rights.mayBegin(interval, draw, debt);
                // The first interval has no count of the one before: it is not counted.
                if (interval == 1)
                    continue;
                ++asked[size_t(debt)];
                begun[size_t(debt)] += hasBegun ? 1 : 0;
            }
        }
        const auto share = [&](Debt debt) {
            return asked[size_t(debt)] == 0 ? 0.0 : double(begun[size_t(debt)]) / asked[size_t(debt)];
        };
        EXPECT_NEAR(share(Debt::None), c.cleanShare, 0.05)
            << begun[0] << " of " << asked[0] << " owing nothing began";
        EXPECT_NEAR(share(Debt::Owing), c.owingShare, 0.05)
            << begun[1] << " of " << asked[1] << " owing began";
    }
}
