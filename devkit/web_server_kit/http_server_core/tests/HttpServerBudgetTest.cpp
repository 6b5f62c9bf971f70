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
    // Without an account only the address counts: a newcomer gets its fair part of what is
    // left (250 bytes shared with the two addresses that hold some).
    EXPECT_EQ(budget->available(memory, "10.0.0.3", QString()), 83);
    EXPECT_EQ(budget->inUse(memory), 100);

    // Given back with the charge; the spool is apart.
    first.reset();
    EXPECT_EQ(budget->inUse(memory), 30);
    EXPECT_EQ(other.available(), 100);
    EXPECT_EQ(budget->inUse(HttpServerBudget::Kind::Spool), 0);
    second.reset();
    EXPECT_EQ(budget->inUse(memory), 0);
    EXPECT_EQ(budget->inUseBy(memory, "peer:10.0.0.1"), 0);

    // Bodies of unknown length draw on the large pool: the limit less its reserve (350). Each
    // address holds at most its fair part of what is left when it charges.
    std::vector<std::unique_ptr<HttpBudgetCharge>> charges;
    for (int i = 0; i < 5; ++i) {
        charges.push_back(
            std::make_unique<HttpBudgetCharge>(budget, memory, QStringLiteral("10.0.1.%1").arg(i), nullptr));
    }
    const std::vector<qint64> parts {100, 100, 50, 25, 15};
    for (size_t i = 0; i < charges.size(); ++i) {
        EXPECT_EQ(charges[i]->available(), parts[i]) << i;
        EXPECT_TRUE(charges[i]->charge(charges[i]->available()));
    }
    EXPECT_EQ(budget->inUse(memory), 290);
    // Nobody holds less than its part of what is left now, so nobody grows; a newcomer still
    // gets a part.
    for (const auto &charge : charges) {
        EXPECT_EQ(charge->available(), 0);
    }
    EXPECT_EQ(budget->available(memory, "10.0.2.1", QString()), 10);
}

// Bodies declared small draw on a reserve that large bodies never take, with shares of their
// own; the large pool full does not hold them up.
TEST(HttpServerBudgetTest, SmallBodiesDrawOnAReserveThatLargeBodiesNeverTake)
{
    const auto budget = std::make_shared<HttpServerBudget>(8000, 8000);
    budget->setSmallBodySize(100);
    const auto memory = HttpServerBudget::Kind::Memory;
    EXPECT_EQ(budget->poolLimit(memory, HttpServerBudget::Pool::Small), 1000);
    EXPECT_EQ(budget->poolLimit(memory, HttpServerBudget::Pool::Large), 7000);

    // Four accounts on four addresses take whatever the large pool gives them.
    std::vector<std::unique_ptr<HttpBudgetCharge>> large;
    for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < 4; ++i) {
            large.push_back(std::make_unique<HttpBudgetCharge>(
                budget, memory, QStringLiteral("10.0.0.%1").arg(i), nullptr, 5000));
            large.back()->setAccount(QStringLiteral("user:%1").arg(i));
            EXPECT_EQ(large.back()->pool(), HttpServerBudget::Pool::Large);
            large.back()->charge(large.back()->available());
        }
    }
    EXPECT_GE(budget->inUse(memory, HttpServerBudget::Pool::Large), 4000);
    EXPECT_EQ(budget->inUse(memory, HttpServerBudget::Pool::Small), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(
            budget->available(memory, QStringLiteral("10.0.0.%1").arg(i), QStringLiteral("user:%1").arg(i)),
            0);
    }

    // Small bodies, of those accounts too, are charged from the reserve.
    HttpBudgetCharge login(budget, memory, "10.0.9.1", nullptr, 100);
    EXPECT_EQ(login.pool(), HttpServerBudget::Pool::Small);
    EXPECT_TRUE(login.charge(100));
    HttpBudgetCharge post(budget, memory, "10.0.0.1", nullptr, 60);
    post.setAccount("user:1");
    EXPECT_TRUE(post.charge(60));
    // A body without a declared length, or declared beyond the small size, is a large one.
    HttpBudgetCharge unknown(budget, memory, "10.0.9.2", nullptr);
    EXPECT_EQ(unknown.pool(), HttpServerBudget::Pool::Large);
    EXPECT_EQ(
        HttpBudgetCharge(budget, memory, "10.0.9.2", nullptr, 101).pool(), HttpServerBudget::Pool::Large);
    EXPECT_EQ(budget->inUse(memory), budget->inUse(memory, HttpServerBudget::Pool::Large) + 160);

    // The reserve has shares too: one address holds at most a quarter of the limit, and its
    // fair part of what is left.
    std::vector<std::unique_ptr<HttpBudgetCharge>> flood;
    qint64 flooded = 0;
    for (int i = 0; i < 40; ++i) {
        flood.push_back(std::make_unique<HttpBudgetCharge>(budget, memory, "10.0.8.1", nullptr, 100));
        const qint64 amount = flood.back()->available();
        EXPECT_TRUE(flood.back()->charge(amount));
        flooded += amount;
    }
    EXPECT_EQ(flooded, (1000 - 160 + 0) / 3);
    EXPECT_GT(budget->available(memory, "10.0.9.3", QString(), HttpServerBudget::Pool::Small), 100);
}

// The spool leaves its floor of free space on the disk, reading the free space again as it
// charges; a disk that cannot be read takes nothing.
TEST(HttpServerBudgetTest, SpoolKeepsAFloorOfFreeDiskSpace)
{
    const auto budget = std::make_shared<HttpServerBudget>(8000, 80000);
    const auto spool = HttpServerBudget::Kind::Spool;
    qint64 diskFree = 10000;
    qint64 diskTotal = 100000;
    budget->setDiskProbe([&](qint64 *freeBytes, qint64 *totalBytes) {
        *freeBytes = diskFree;
        *totalBytes = diskTotal;
    });
    budget->setSpoolFolder(QString(), 4000);
    HttpBudgetCharge first(budget, spool, "10.0.0.1", nullptr);
    EXPECT_EQ(first.available(), 6000);
    EXPECT_TRUE(first.charge(5000));
    // What was charged since the last look counts as gone from the disk; the second address
    // gets its fair part of the rest.
    HttpBudgetCharge second(budget, spool, "10.0.0.2", nullptr);
    EXPECT_EQ(second.available(), 500);
    EXPECT_TRUE(second.charge(500));
    EXPECT_FALSE(second.charge(1));
    // Another writer fills the disk: what is seen at the next look binds.
    diskFree = 3000;
    budget->setSpoolFolder(QString(), 4000);
    EXPECT_EQ(second.available(), 0);
    EXPECT_EQ(budget->available(spool, "10.0.0.3", QString()), 0);

    // The default floor: a tenth of the filesystem, or 2 GiB when that is more.
    const auto fresh = std::make_shared<HttpServerBudget>(8000, 80000);
    fresh->setDiskProbe([&](qint64 *freeBytes, qint64 *totalBytes) {
        *freeBytes = diskFree;
        *totalBytes = diskTotal;
    });
    diskFree = Q_INT64_C(10000000000) + 300;
    diskTotal = Q_INT64_C(100000000000);
    fresh->setSpoolFolder(QString(), -1);
    EXPECT_EQ(fresh->available(spool, "10.0.0.3", QString()), 300);
    diskFree = Q_INT64_C(2147483648) + 500;
    diskTotal = 1000000;
    fresh->setSpoolFolder(QString(), -1);
    EXPECT_EQ(fresh->available(spool, "10.0.0.3", QString()), 500);
    // Memory is not bound by the disk.
    EXPECT_EQ(fresh->available(HttpServerBudget::Kind::Memory, "10.0.0.3", QString()), 2000);
    diskFree = -1;
    fresh->setSpoolFolder(QString(), 0);
    EXPECT_EQ(fresh->available(spool, "10.0.0.3", QString()), 0);
}
