#include "impl/HttpServerBudget.h"

#include <gtest/gtest.h>

#include <memory>

using http_server_core_impl::HttpBudgetCharge;
using http_server_core_impl::HttpServerBudget;

// One address and one account hold at most a quarter of a limit, whatever else is free; what
// a charge holds goes back when it goes.
TEST(HttpServerBudgetTest, AddressesAndAccountsHoldAtMostTheirShare)
{
    const auto budget = std::make_shared<HttpServerBudget>(400, 1000);
    const auto memory = HttpServerBudget::Kind::Memory;
    EXPECT_EQ(budget->shareLimit(memory), 100);
    EXPECT_EQ(budget->available(memory, "10.0.0.1", QString()), 100);

    // One user from two addresses: the account's share binds before the addresses' do.
    auto first = std::make_unique<HttpBudgetCharge>(budget, memory, "10.0.0.1", nullptr);
    first->setAccount("user:7");
    auto second = std::make_unique<HttpBudgetCharge>(budget, memory, "10.0.0.2", nullptr);
    second->setAccount("user:7");
    EXPECT_TRUE(first->charge(70));
    EXPECT_EQ(second->available(), 30);
    EXPECT_FALSE(second->charge(31));
    EXPECT_TRUE(second->isWaiting());
    EXPECT_TRUE(second->charge(30));
    EXPECT_FALSE(second->isWaiting());
    // Another user from the first address: that address's share is what binds.
    HttpBudgetCharge other(budget, memory, "10.0.0.1", nullptr);
    other.setAccount("user:8");
    EXPECT_EQ(other.available(), 30);
    // Without an account only the address counts.
    EXPECT_EQ(budget->available(memory, "10.0.0.3", QString()), 100);
    EXPECT_EQ(budget->inUse(memory), 100);

    // Given back with the charge; the spool is apart.
    first.reset();
    EXPECT_EQ(budget->inUse(memory), 30);
    EXPECT_EQ(other.available(), 100);
    EXPECT_EQ(budget->inUse(HttpServerBudget::Kind::Spool), 0);
    second.reset();
    EXPECT_EQ(budget->inUse(memory), 0);
    EXPECT_EQ(budget->inUseBy(memory, "peer:10.0.0.1"), 0);

    // The total binds when many addresses hold their shares.
    std::vector<std::unique_ptr<HttpBudgetCharge>> charges;
    for (int i = 0; i < 4; ++i) {
        charges.push_back(
            std::make_unique<HttpBudgetCharge>(budget, memory, QStringLiteral("10.0.1.%1").arg(i), nullptr));
        EXPECT_TRUE(charges.back()->charge(100));
    }
    EXPECT_EQ(budget->available(memory, "10.0.2.1", QString()), 0);
}
