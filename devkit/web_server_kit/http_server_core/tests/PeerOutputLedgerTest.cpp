#include "PeerOutputLedger.h"
#include "PeerOutputHolding.h"
#include "PeerOutputWaiter.h"

#include "test_support/EventLoopWaiter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

PeerKey ledgerTestPeer(int index)
{
    return PeerKey(QHostAddress(QStringLiteral("192.0.2.%1").arg(index)));
}

// A waiter that may go on while its condition holds, and records when it is woken.
class LedgerTestWaiter : public PeerOutputWaiter
{
public:
    LedgerTestWaiter(
        int id, std::vector<int> *woken, std::function<bool()> mayGo, std::function<void()> onWake = nullptr)
        : m_id(id)
        , m_woken(woken)
        , m_mayGo(std::move(mayGo))
        , m_onWake(std::move(onWake))
    { }

    bool mayGoOn() const override { return m_mayGo(); }
    void wakeUp() override
    {
        m_woken->push_back(m_id);
        if (m_onWake) {
            m_onWake();
        }
    }

private:
    int m_id;
    std::vector<int> *m_woken;
    std::function<bool()> m_mayGo;
    std::function<void()> m_onWake;
};

// Waits until the ledger has made one more pass over its waiters than before.
bool ledgerTestWaitForPass(const PeerOutputLedger &ledger, int passesBefore)
{
    return test_support::runEventLoopUntil([&] { return ledger.wakePassCount() > passesBefore; });
}

} // namespace

// Holders count for the server, their peer and their account; what waits for room counts as
// held but not handed over; an account change moves the bytes; a holder that goes gives
// everything back.
TEST(PeerOutputLedgerTest, CountsPerServerPeerAndAccount)
{
    auto ledger = std::make_shared<PeerOutputLedger>();
    {
        PeerOutputHolding first(ledger, ledgerTestPeer(1));
        PeerOutputHolding second(ledger, ledgerTestPeer(1));
        PeerOutputHolding other(ledger, ledgerTestPeer(2));
        first.setAccount(QStringLiteral("user:7"));
        first.report(1000, 400);
        second.report(300);
        other.setAccount(QStringLiteral("user:7"));
        other.report(50);

        EXPECT_EQ(ledger->total(), 1350);
        EXPECT_EQ(ledger->handedOver(), 950);
        EXPECT_EQ(ledger->byPeer(ledgerTestPeer(1)), 1300);
        EXPECT_EQ(ledger->handedOverByPeer(ledgerTestPeer(1)), 900);
        EXPECT_EQ(ledger->byPeer(ledgerTestPeer(2)), 50);
        EXPECT_EQ(ledger->byAccount(QStringLiteral("user:7")), 1050);
        EXPECT_EQ(ledger->handedOverByAccount(QStringLiteral("user:7")), 650);

        first.setAccount(QStringLiteral("user:8"));
        EXPECT_EQ(ledger->byAccount(QStringLiteral("user:7")), 50);
        EXPECT_EQ(ledger->byAccount(QStringLiteral("user:8")), 1000);
        EXPECT_EQ(ledger->total(), 1350);

        // Waiting bytes never pass what is held.
        second.report(100, 500);
        EXPECT_EQ(second.waiting(), 100);
        EXPECT_EQ(ledger->handedOver(), 1150 - 400 - 100);
    }
    EXPECT_EQ(ledger->total(), 0);
    EXPECT_EQ(ledger->handedOver(), 0);
    EXPECT_EQ(ledger->byPeer(ledgerTestPeer(1)), 0);
    EXPECT_EQ(ledger->byAccount(QStringLiteral("user:8")), 0);
}

// A release wakes, on the next turn, the waiters that may go on, in the order they came;
// each goes on before the next is asked, so that one that takes the room again keeps those
// behind it waiting, in their places. Many releases in one turn make one pass.
TEST(PeerOutputLedgerTest, ReleaseWakesThoseThatMayGoOnInOrder)
{
    auto ledger = std::make_shared<PeerOutputLedger>();
    constexpr qint64 bound = 1000;
    PeerOutputHolding holder(ledger, ledgerTestPeer(1));
    holder.report(5000);
    std::vector<int> woken;
    std::vector<std::unique_ptr<PeerOutputHolding>> taken;
    auto roomLeft = [&] { return ledger->total() <= bound; };
    // Each waiter, once woken, takes 600 bytes: room for one at a time.
    auto take = [&] {
        taken.push_back(std::make_unique<PeerOutputHolding>(ledger, ledgerTestPeer(2)));
        taken.back()->report(1200);
    };
    LedgerTestWaiter first(1, &woken, roomLeft, take);
    LedgerTestWaiter second(2, &woken, roomLeft, take);
    // Waits for something else: never woken here.
    LedgerTestWaiter blocked(3, &woken, [] { return false; });
    LedgerTestWaiter third(4, &woken, roomLeft, take);
    for (PeerOutputWaiter *waiter : std::vector<PeerOutputWaiter *> {&first, &blocked, &second, &third}) {
        ledger->addWaiter(waiter);
    }
    // Queued twice, it keeps its first place.
    ledger->addWaiter(&first);
    EXPECT_EQ(ledger->waiterCount(), 4);

    // Waiting alone makes no pass.
    int passes = ledger->wakePassCount();
    holder.report(5000);
    test_support::runEventLoopFor(0);
    EXPECT_EQ(ledger->wakePassCount(), passes);

    // Releases that leave no room: a pass, nobody woken.
    holder.report(3000);
    holder.report(2000);
    ASSERT_TRUE(ledgerTestWaitForPass(*ledger, passes));
    EXPECT_EQ(ledger->wakePassCount(), passes + 1);
    EXPECT_TRUE(woken.empty());

    // Room for one: the first that came, and only it.
    passes = ledger->wakePassCount();
    holder.report(0);
    ASSERT_TRUE(ledgerTestWaitForPass(*ledger, passes));
    EXPECT_EQ(woken, std::vector<int>({1}));
    EXPECT_FALSE(ledger->isWaiting(&first));
    EXPECT_EQ(ledger->waiterCount(), 3);

    // Its bytes go: the next in order.
    passes = ledger->wakePassCount();
    taken.front()->report(0);
    ASSERT_TRUE(ledgerTestWaitForPass(*ledger, passes));
    EXPECT_EQ(woken, std::vector<int>({1, 2}));

    passes = ledger->wakePassCount();
    taken.clear();
    ASSERT_TRUE(ledgerTestWaitForPass(*ledger, passes));
    EXPECT_EQ(woken, std::vector<int>({1, 2, 4}));
    EXPECT_TRUE(ledger->isWaiting(&blocked));
    ledger->removeWaiter(&blocked);
    EXPECT_EQ(ledger->waiterCount(), 0);
}

// Bytes that go from the socket while the waiting part stays the same (handed-over bytes
// fall) wake a waiter too; a waiter that leaves before the pass is not asked.
TEST(PeerOutputLedgerTest, HandedOverBytesThatGoWakeAndGoneWaitersAreNotAsked)
{
    auto ledger = std::make_shared<PeerOutputLedger>();
    PeerOutputHolding holder(ledger, ledgerTestPeer(1));
    holder.report(3000, 1000);
    std::vector<int> woken;
    LedgerTestWaiter waiter(1, &woken, [&] { return ledger->handedOver() <= 500; });
    auto gone = std::make_unique<LedgerTestWaiter>(2, &woken, [] { return true; });
    ledger->addWaiter(gone.get());
    ledger->addWaiter(&waiter);

    int passes = ledger->wakePassCount();
    // The waiting part is handed over: more handed over, nothing released.
    holder.report(3000, 0);
    test_support::runEventLoopFor(0);
    EXPECT_EQ(ledger->wakePassCount(), passes);

    holder.report(2500, 2000);
    ledger->removeWaiter(gone.get());
    gone.reset();
    ASSERT_TRUE(ledgerTestWaitForPass(*ledger, passes));
    EXPECT_EQ(woken, std::vector<int>({1}));
}
