#include "tasks/PageBuildSlots.h"

#include "test_support/EventLoopWaiter.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using network_message_processor_impl::PageBuildSlot;
using network_message_processor_impl::PageBuildSlots;

// Builds of holders that hold nothing get a slot in the order they asked, never inside the
// asker's or the releaser's call and one per turn, never more at once than there are slots, and
// never for a context that has gone.
TEST(PageBuildSlotsTest, WaitersGetFreedSlotsInOrderOnePerTurnAndGoneOnesAreSkipped)
{
    PageBuildSlots buildSlots(2);
    std::vector<int> grantedOrder;
    std::map<int, std::unique_ptr<PageBuildSlot>> held;
    std::vector<std::unique_ptr<QObject>> contexts;
    for (int i = 0; i < 6; ++i) {
        contexts.push_back(std::make_unique<QObject>());
        buildSlots.acquire(contexts.back().get(), PageBuildSlots::holderKeyOfAccount(i),
            [&, i](std::unique_ptr<PageBuildSlot> slot) {
                grantedOrder.push_back(i);
                held[i] = std::move(slot);
            });
    }
    EXPECT_TRUE(grantedOrder.empty()) << "a slot was granted inside the asker's call";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(grantedOrder, (std::vector<int> {0})) << "more than one build was read in one turn";
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return grantedOrder.size() >= 2; }));
    // Whatever a further grant would run in has run by the end of this call.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(grantedOrder, (std::vector<int> {0, 1})) << "more builds hold slots than there are";
    EXPECT_EQ(buildSlots.busyCount(), 2);
    EXPECT_EQ(buildSlots.waitingCount(), 4);

    // Build 2 goes away while it waits; 0 and 1 end.
    contexts[2].reset();
    held.erase(0);
    held.erase(1);
    EXPECT_EQ(grantedOrder.size(), 2u) << "a freed slot was handed on inside the releaser's call";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(grantedOrder, (std::vector<int> {0, 1, 3})) << "more than one build was read in one turn";
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return grantedOrder.size() >= 4; }));
    EXPECT_EQ(grantedOrder, (std::vector<int> {0, 1, 3, 4}));
    EXPECT_EQ(buildSlots.busyCount(), 2);
    EXPECT_EQ(buildSlots.waitingCount(), 1);

    held.clear();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return grantedOrder.size() >= 5; }));
    EXPECT_EQ(grantedOrder, (std::vector<int> {0, 1, 3, 4, 5}));
    held.clear();
    EXPECT_EQ(buildSlots.busyCount(), 0);
    EXPECT_EQ(buildSlots.waitingCount(), 0);
}

// A waiting page whose context has gone is passed over, and its holder keeps its turn for the
// pages it still waits with: they are granted as slots come free, without the holder asking again.
TEST(PageBuildSlotsTest, AHolderWhoseWaitingPageHasGoneKeepsItsTurnForItsLaterPages)
{
    PageBuildSlots buildSlots(2);
    QObject context;
    QStringList granted;
    std::map<QString, std::unique_ptr<PageBuildSlot>> held;
    const auto ask = [&](QObject *pageContext, const QString &holder, const QString &page) {
        buildSlots.acquire(pageContext, PageBuildSlots::holderKeyOfAccount(holder.at(0).unicode()),
            [&, page](std::unique_ptr<PageBuildSlot> slot) {
                granted.append(page);
                held[page] = std::move(slot);
            });
    };
    const auto settle = [&] {
        for (int turn = 0; turn < 8; ++turn) {
            QCoreApplication::sendPostedEvents();
        }
    };
    ask(&context, "a", "a0");
    ask(&context, "c", "c0");
    settle();
    ASSERT_EQ(granted.join(' ').toStdString(), "a0 c0");
    // Holder b waits with two pages, and the first goes; holder a waits with one more.
    auto goneContext = std::make_unique<QObject>();
    ask(goneContext.get(), "b", "b0");
    ask(&context, "b", "b1");
    ask(&context, "a", "a1");
    goneContext.reset();
    held.erase("c0");
    settle();
    EXPECT_EQ(granted.join(' ').toStdString(), "a0 c0 b1")
        << "b's later page lost its turn with the gone one";
    held.erase("a0");
    settle();
    EXPECT_EQ(granted.join(' ').toStdString(), "a0 c0 b1 a1");
    EXPECT_EQ(buildSlots.waitingCount(), 0);
    held.clear();
    settle();
    EXPECT_EQ(buildSlots.busyCount(), 0);
}

// The holders whose pages are read take turns, one slice a turn, and so do each holder's pages:
// a page of a holder that has none being read waits for one slice of each other holder's, not
// for every page queued before it.
TEST(PageBuildSlotsTest, HoldersTakeTurnsInTheReadingOfSlices)
{
    PageBuildSlots buildSlots(2);
    QObject context;
    QStringList read;
    const auto readInSlices = [&](const QString &holder, const QString &page, int slices) {
        auto left = std::make_shared<int>(slices);
        buildSlots.readInSlices(
            &context, PageBuildSlots::holderKeyOfAccount(holder.at(0).unicode()), [&, page, left] {
                read.append(page);
                return --*left > 0 ? network_message_processor_impl::PageReadProgress::MoreToRead
                                   : network_message_processor_impl::PageReadProgress::Done;
            });
    };
    // Holder a: three pages of two slices each; then holder b: one page of one slice.
    readInSlices("a", "a0", 2);
    readInSlices("a", "a1", 2);
    readInSlices("a", "a2", 2);
    readInSlices("b", "b0", 1);
    EXPECT_TRUE(read.isEmpty()) << "a slice was read inside the asker's call";
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_EQ(read.join(' ').toStdString(), "a0 b0 a1 a2 a0 a1 a2");
    EXPECT_EQ(buildSlots.readSliceCount(), 7u);
}

// The slots shared between holders: a free slot goes to the waiting holder that holds the
// fewest, among those to the one whose page came first; a holder's own pages keep their order;
// one holder holds at most all slots but one. Steps: "+a" holder a asks for a slot (its pages
// are a0, a1, ...), "-a0" page a0 lets its slot go, "." the slots settle (every grant that
// would follow has run). At the end the pages granted, in their order, are those expected.
struct SharedSlotsCase
{
    const char *name;
    int slotCount;
    QStringList steps;
    QStringList granted;
};

TEST(PageBuildSlotsTest, APageOfAHolderWithoutASlotGoesBeforeFurtherPagesOfThoseThatHoldSome)
{
    const QStringList flood = {"+a", "+a", "+a", "+a", "+a", "+a", "+c", "+c", "+c", "+c", "+c", "+c", "."};
    const std::vector<SharedSlotsCase> cases = {
        {"a newcomer gets the next free slot, not one after another's queued pages", 4,
            flood + QStringList {"+b", ".", "-a0", "."}, {"a0", "c0", "a1", "c1", "b0"}},
        {"a newcomer finds a slot that a lone holder leaves free", 3,
            {"+a", "+a", "+a", "+a", ".", "+b", "."}, {"a0", "a1", "b0"}},
        {"a lone holder's pages keep their order", 3, {"+a", "+a", "+a", "+a", ".", "-a0", ".", "-a1", "."},
            {"a0", "a1", "a2", "a3"}},
        {"among holders that hold as many, the one whose page came first", 2,
            {"+a", "+a", "+b", "+b", ".", "-a0", ".", "-b0", "."}, {"a0", "b0", "a1", "b1"}},
        {"a holder that holds fewer goes first, though another's page came first", 3,
            {"+a", "+a", "+a", "+b", "+b", "+c", ".", "-b0", "."}, {"a0", "b0", "c0", "b1"}},
    };
    for (const SharedSlotsCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        PageBuildSlots buildSlots(testCase.slotCount);
        QObject context;
        QStringList granted;
        std::map<QString, std::unique_ptr<PageBuildSlot>> held;
        std::map<QString, int> asked;
        const auto settle = [&] {
            // One grant per turn: as many turns as there are steps settle every grant.
            for (int turn = 0; turn <= testCase.steps.size(); ++turn) {
                QCoreApplication::sendPostedEvents();
            }
        };
        for (const QString &step : testCase.steps) {
            if (step == QLatin1String(".")) {
                settle();
            } else if (step.startsWith(QLatin1Char('+'))) {
                const QString holder = step.mid(1);
                const QString page = holder + QString::number(asked[holder]++);
                buildSlots.acquire(&context, PageBuildSlots::holderKeyOfAccount(holder.at(0).unicode()),
                    [&, page](std::unique_ptr<PageBuildSlot> slot) {
                        granted.append(page);
                        held[page] = std::move(slot);
                    });
            } else {
                ASSERT_EQ(held.count(step.mid(1)), 1u) << step.toStdString() << ": that page holds no slot";
                held.erase(step.mid(1));
            }
            EXPECT_LE(buildSlots.busyCount(), testCase.slotCount);
        }
        EXPECT_EQ(granted.join(' ').toStdString(), testCase.granted.join(' ').toStdString());
        // Everything still waiting is granted once the slots go, and nothing is left over.
        for (int round = 0;
             round <= testCase.steps.size() && (!held.empty() || buildSlots.waitingCount() > 0); ++round) {
            held.clear();
            settle();
        }
        EXPECT_EQ(held.size(), 0u);
        EXPECT_EQ(buildSlots.busyCount(), 0);
        EXPECT_EQ(buildSlots.waitingCount(), 0);
    }
}

} // namespace
