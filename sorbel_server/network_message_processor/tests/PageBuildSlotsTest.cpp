#include "tasks/PageBuildSlots.h"

#include "test_support/EventLoopWaiter.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using network_message_processor_impl::PageBuildSlot;
using network_message_processor_impl::PageBuildSlots;

// Builds get a slot in the order they asked, never inside the asker's or the releaser's call and
// one per turn, never more at once than there are slots, and never for a context that has gone.
TEST(PageBuildSlotsTest, WaitersGetFreedSlotsInOrderOnePerTurnAndGoneOnesAreSkipped)
{
    PageBuildSlots buildSlots(2);
    std::vector<int> grantedOrder;
    std::map<int, std::unique_ptr<PageBuildSlot>> held;
    std::vector<std::unique_ptr<QObject>> contexts;
    for (int i = 0; i < 6; ++i) {
        contexts.push_back(std::make_unique<QObject>());
        buildSlots.acquire(contexts.back().get(), [&, i](std::unique_ptr<PageBuildSlot> slot) {
            grantedOrder.push_back(i);
            held[i] = std::move(slot);
        });
    }
    EXPECT_TRUE(grantedOrder.empty()) << "a slot was granted inside the asker's call";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(grantedOrder, (std::vector<int> {0})) << "more than one build was read in one turn";
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return grantedOrder.size() == 2; }));
    test_support::runEventLoopFor(50);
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
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return grantedOrder.size() == 4; }));
    EXPECT_EQ(grantedOrder, (std::vector<int> {0, 1, 3, 4}));
    EXPECT_EQ(buildSlots.busyCount(), 2);
    EXPECT_EQ(buildSlots.waitingCount(), 1);

    held.clear();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return grantedOrder.size() == 5; }));
    EXPECT_EQ(grantedOrder, (std::vector<int> {0, 1, 3, 4, 5}));
    held.clear();
    EXPECT_EQ(buildSlots.busyCount(), 0);
    EXPECT_EQ(buildSlots.waitingCount(), 0);
}

} // namespace
