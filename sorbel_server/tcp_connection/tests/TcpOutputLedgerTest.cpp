#include "impl/TcpOutputLedger.h"
#include "ServerErrorEvent.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionTestSupport.h"
#include "core/NetworkMessageType.h"
#include "diagnostics/ServerHealthRequest.h"
#include "diagnostics/TcpPingRequest.h"
#include "impl/TcpAnswerReservation.h"
#include "impl/TcpOutputHolding.h"
#include "impl/TcpSocketWorker.h"
#include "serialization/DataFrame.h"
#include "test_support/EventLoopWaiter.h"

#include <QHostAddress>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::Request;
using client_server_protocol::ServerErrorEvent;
using client_server_protocol::ServerHealthRequest;
using client_server_protocol::TcpPingRequest;
using tcp_connection_impl::TcpAnswerReservation;
using tcp_connection_impl::TcpOutputHolding;
using tcp_connection_impl::TcpOutputLedger;
using tcp_connection_impl::TcpSocketWorker;
using Reservation = TcpOutputHolding::Reservation;

// Records the order in which the ledger wakes its waiters.
class LedgerTestWaiter : public QObject
{
    Q_OBJECT

public:
    LedgerTestWaiter(int id, std::vector<int> *woken)
        : m_id(id)
        , m_woken(woken)
    { }

public slots:
    void onOutputRoom() { m_woken->push_back(m_id); }

private:
    int m_id;
    std::vector<int> *m_woken;
};

TEST(TcpOutputLedgerTest, WaitersAreWokenInOrderOnlyOnceTheFigureThatHeldThemBackFallsToItsBound)
{
    auto ledger = std::make_shared<TcpOutputLedger>(TcpOutputLedger::Bounds {1000, 500, 10000});
    const PeerKey first(QHostAddress(QStringLiteral("192.0.2.1")));
    const PeerKey second(QHostAddress(QStringLiteral("192.0.2.2")));
    std::vector<int> woken;
    LedgerTestWaiter waiters[4] = {{0, &woken}, {1, &woken}, {2, &woken}, {3, &woken}};
    // Two connections of the first peer and one of the second, all of one account; one of the
    // second peer without an account.
    auto a = std::make_unique<TcpOutputHolding>(ledger, first);
    auto b = std::make_unique<TcpOutputHolding>(ledger, first);
    auto c = std::make_unique<TcpOutputHolding>(ledger, second);
    auto d = std::make_unique<TcpOutputHolding>(ledger, second);
    a->setAccount(QStringLiteral("user:1"));
    b->setAccount(QStringLiteral("user:1"));
    c->setAccount(QStringLiteral("user:1"));

    a->report(TcpOutputHolding::Part::Unwritten, 900);
    b->report(TcpOutputHolding::Part::HeldForRelease, 200);
    // (A connection that holds nothing would go on with the allowance.)
    c->report(TcpOutputHolding::Part::Unwritten, 1);
    EXPECT_EQ(ledger->byPeer(first), 1100);
    EXPECT_EQ(ledger->byAccount(QStringLiteral("user:1")), 1101);
    EXPECT_EQ(ledger->total(), 1101);
    // The first peer and the account are over; the second peer alone is not.
    EXPECT_FALSE(b->hasRoomOrWait(&waiters[1]));
    EXPECT_FALSE(a->hasRoomOrWait(&waiters[0]));
    EXPECT_FALSE(c->hasRoomOrWait(&waiters[2]));
    EXPECT_TRUE(d->hasRoomOrWait(&waiters[3]));
    EXPECT_FALSE(a->hasRoomOrWait(&waiters[0])) << "queued once";
    EXPECT_EQ(ledger->waiterCount(), 3);

    // The first peer falls to its bound: the account still holds all three back. (A wake-up
    // is decided and counted in the call that makes room, not later.)
    a->report(TcpOutputHolding::Part::Unwritten, 700);
    EXPECT_EQ(ledger->wokenCount(), 0);
    // Over and back to its bound again: the same.
    a->report(TcpOutputHolding::Part::Unwritten, 800);
    a->report(TcpOutputHolding::Part::Unwritten, 400);
    EXPECT_EQ(ledger->wokenCount(), 0);
    EXPECT_EQ(ledger->waiterCount(), 3);
    // The account falls to its bound (exactly): all three, in the order they came.
    a->report(TcpOutputHolding::Part::Unwritten, 299);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return woken.size() == 3; }));
    EXPECT_EQ(woken, (std::vector<int> {1, 0, 2}));
    EXPECT_EQ(ledger->waiterCount(), 0);
    EXPECT_EQ(ledger->wokenCount(), 3);

    // A waiter whose holding goes leaves the queue and is never called.
    a->report(TcpOutputHolding::Part::Unwritten, 2000);
    EXPECT_FALSE(c->hasRoomOrWait(&waiters[2]));
    c.reset();
    a->report(TcpOutputHolding::Part::Unwritten, 0);
    EXPECT_EQ(ledger->wokenCount(), 3);
    EXPECT_EQ(ledger->waiterCount(), 0);

    // What a holding held moves with its account and goes with it.
    b->setAccount(QStringLiteral("user:2"));
    EXPECT_EQ(ledger->byAccount(QStringLiteral("user:1")), 0);
    EXPECT_EQ(ledger->byAccount(QStringLiteral("user:2")), 200);
    a->report(TcpOutputHolding::Part::Unwritten, 0);
    b.reset();
    a.reset();
    d.reset();
    EXPECT_EQ(ledger->total(), 0);
    EXPECT_EQ(ledger->byPeer(first), 0);
    EXPECT_EQ(ledger->byAccount(QStringLiteral("user:2")), 0);
}

TEST(TcpOutputLedgerTest, OnlyOneConnectionOfAPeerAndOfAnAccountGoesPastTheBoundsAtATime)
{
    // Bounds per peer and per account 1000, server 1500; a message in flight counts 400.
    auto ledger = std::make_shared<TcpOutputLedger>(TcpOutputLedger::Bounds {1000, 1000, 1500, 400});
    const PeerKey flooding(QHostAddress(QStringLiteral("192.0.2.1")));
    const PeerKey fresh(QHostAddress(QStringLiteral("192.0.2.2")));
    std::vector<int> woken;
    enum { A, B, C, D, F, G, H, E, Count };
    std::vector<std::unique_ptr<LedgerTestWaiter>> receivers;
    std::vector<std::unique_ptr<TcpOutputHolding>> holdings;
    for (int i = 0; i < Count; ++i) {
        receivers.push_back(std::make_unique<LedgerTestWaiter>(i, &woken));
        holdings.push_back(std::make_unique<TcpOutputHolding>(ledger, i == E ? fresh : flooding));
        holdings.back()->setAccount(i == E ? QStringLiteral("user:2") : QStringLiteral("user:1"));
    }
    const auto tryHandOn = [&](int i) {
        return holdings[size_t(i)]->tryHandOn(receivers[size_t(i)].get(), Reservation::AnswerPage);
    };

    // Requests handed on together count before their answers exist: three fit (0, 400, 800),
    // the fourth, holding nothing, goes on with the allowance of its peer and account.
    ASSERT_TRUE(tryHandOn(A));
    ASSERT_TRUE(tryHandOn(B));
    ASSERT_TRUE(tryHandOn(C));
    EXPECT_FALSE(holdings[D]->hasAllowance());
    ASSERT_TRUE(tryHandOn(D));
    EXPECT_TRUE(holdings[D]->hasAllowance());
    EXPECT_EQ(ledger->messagesInFlightOfAccount(QStringLiteral("user:1")), 4);
    // A's answer is made and waits for its peer: the reservation becomes its 900 bytes.
    holdings[A]->outputQueued();
    holdings[A]->messageProcessed(Reservation::AnswerPage);
    holdings[A]->outputTaken(900);
    EXPECT_EQ(ledger->byAccount(QStringLiteral("user:1")), 900);
    EXPECT_EQ(ledger->messagesInFlightOfAccount(QStringLiteral("user:1")), 3);
    // Past the bounds only the allowance goes on: A holds output, F, G and H hold nothing but
    // D has the allowance. They wait, in this order.
    EXPECT_FALSE(tryHandOn(A));
    EXPECT_FALSE(tryHandOn(F));
    EXPECT_FALSE(tryHandOn(G));
    EXPECT_FALSE(tryHandOn(H));
    EXPECT_EQ(ledger->waiterCount(), 4);
    // A fresh peer of another account goes on whatever the server's total.
    ASSERT_TRUE(tryHandOn(E));
    EXPECT_EQ(ledger->allowanceCount(), 2);

    // D's answer is made: D keeps the allowance while its answer is held.
    holdings[D]->outputQueued();
    holdings[D]->messageProcessed(Reservation::AnswerPage);
    holdings[D]->outputTaken(700);
    EXPECT_EQ(ledger->wokenCount(), 0);
    // Its peer takes it: the allowance goes to the first waiter that holds nothing, kept for it.
    holdings[D]->report(TcpOutputHolding::Part::Unwritten, 0);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return woken.size() == 1; }));
    EXPECT_EQ(woken, (std::vector<int> {F}));
    EXPECT_TRUE(holdings[F]->hasAllowance());
    EXPECT_FALSE(tryHandOn(G)) << "kept for F";
    ASSERT_TRUE(tryHandOn(F));

    // F is closed on another thread while its message is processed: the allowance goes to G.
    // G is closed while its wake-up is on its way: it is never called, and H gets the allowance.
    std::thread([&] { holdings[F].reset(); }).join();
    EXPECT_TRUE(holdings[G]->hasAllowance());
    holdings[G].reset();
    receivers[G].reset();
    EXPECT_TRUE(holdings[H]->hasAllowance());
    EXPECT_EQ(ledger->wokenCount(), 3) << "F, G and H";
    // G's call was queued before H's: had it come, it would be among the first two.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return woken.size() == 2; }));
    EXPECT_EQ(woken, (std::vector<int> {F, H}));
    EXPECT_EQ(ledger->waiterCount(), 1) << "A";

    // Everything goes back with the connections.
    holdings.clear();
    EXPECT_EQ(ledger->total(), 0);
    EXPECT_EQ(ledger->allowanceCount(), 0);
    EXPECT_EQ(ledger->waiterCount(), 0);
    EXPECT_EQ(ledger->messagesInFlightOfAccount(QStringLiteral("user:1")), 0);
}

// Most connections are idle most of the time: an idle one costs the ledger no entry for its
// peer or its account, whatever it did before.
TEST(TcpOutputLedgerTest, APeerOrAccountHasAnEntryOnlyWhileOneOfItsConnectionsHoldsWaitsOrKeepsTheAllowance)
{
    // Bounds per peer and per account 1000, server 1500; a message in flight counts 400.
    auto ledger = std::make_shared<TcpOutputLedger>(TcpOutputLedger::Bounds {1000, 1000, 1500, 400});
    const PeerKey office(QHostAddress(QStringLiteral("192.0.2.1")));
    const PeerKey home(QHostAddress(QStringLiteral("192.0.2.2")));
    std::vector<int> woken;
    LedgerTestWaiter receiver(0, &woken);
    auto a = std::make_unique<TcpOutputHolding>(ledger, office);
    auto b = std::make_unique<TcpOutputHolding>(ledger, office);
    auto c = std::make_unique<TcpOutputHolding>(ledger, home);
    a->setAccount(QStringLiteral("user:1"));
    b->setAccount(QStringLiteral("user:3"));
    c->setAccount(QStringLiteral("user:2"));
    EXPECT_EQ(ledger->entryCount(), 0) << "logged in and idle";

    // Output held: its peer and its account.
    a->report(TcpOutputHolding::Part::Unwritten, 1100);
    EXPECT_EQ(ledger->entryCount(), 2);
    EXPECT_EQ(ledger->byAccount(QStringLiteral("user:1")), 1100);
    // A message in flight of another peer and account, and back.
    ASSERT_TRUE(c->tryHandOn(&receiver, Reservation::AnswerPage));
    EXPECT_EQ(ledger->entryCount(), 4);
    c->messageProcessed(Reservation::AnswerPage);
    EXPECT_EQ(ledger->entryCount(), 2);
    // Waiting for room, holding nothing: its account too, until it is woken.
    EXPECT_FALSE(b->hasRoomOrWait(&receiver));
    EXPECT_EQ(ledger->entryCount(), 3);
    a->report(TcpOutputHolding::Part::Unwritten, 0);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return woken.size() == 1; }));
    EXPECT_EQ(ledger->entryCount(), 0);

    // The allowance keeps its entries until its message has been processed.
    a->report(TcpOutputHolding::Part::Unwritten, 1100);
    ASSERT_TRUE(b->tryHandOn(&receiver, Reservation::AnswerPage));
    EXPECT_TRUE(b->hasAllowance());
    EXPECT_EQ(ledger->entryCount(), 3);
    b->messageProcessed(Reservation::AnswerPage);
    EXPECT_FALSE(b->hasAllowance());
    EXPECT_EQ(ledger->entryCount(), 2);

    // What is held moves to a new account; an idle connection's new account has no entry.
    a->setAccount(QStringLiteral("user:4"));
    EXPECT_EQ(ledger->byAccount(QStringLiteral("user:4")), 1100);
    EXPECT_EQ(ledger->entryCount(), 2);
    c->setAccount(QStringLiteral("user:5"));
    EXPECT_EQ(ledger->entryCount(), 2);
    // A connection that goes while it holds gives its entries back.
    a.reset();
    EXPECT_EQ(ledger->entryCount(), 0);
    EXPECT_EQ(ledger->total(), 0);

    // An event on its way to an idle connection's worker makes no entry (a broadcast turn adds
    // none per recipient); its bytes join them once the worker has taken it.
    c->outputQueued();
    EXPECT_EQ(ledger->entryCount(), 0);
    c->outputTaken(300);
    EXPECT_EQ(ledger->entryCount(), 2);
    EXPECT_EQ(ledger->byAccount(QStringLiteral("user:5")), 300);
    c->report(TcpOutputHolding::Part::Unwritten, 0);
    EXPECT_EQ(ledger->entryCount(), 0);
}

// A connection that went on past its address's bound before it had an account logs in to an
// account: the account is left with at most one connection past its bounds, the one that had
// its allowance (a member with two addresses, one of them busy, logs in on both).
TEST(TcpOutputLedgerTest, ALoginLeavesTheAccountAtMostOneConnectionWithItsAllowance)
{
    struct Case
    {
        const char *name;
        // The account the mover has before it logs in to user:1.
        const char *accountBefore;
        // How it has the allowance: its login went on with it, or it was kept for it while it
        // waited holding nothing.
        bool keptWhileWaiting;
        // Another connection of user:1, at another address, went on with user:1's allowance.
        bool accountAllowanceKept;
    };
    const Case cases[] = {
        {"second address logs in while the account's allowance is kept", "", false, true},
        {"logs in while the account's allowance is free", "", false, false},
        {"waiter with the allowance kept for it logs in", "", true, true},
        {"moves from another account whose allowance it has", "user:2", false, true},
    };
    const PeerKey office(QHostAddress(QStringLiteral("192.0.2.1")));
    const PeerKey home(QHostAddress(QStringLiteral("192.0.2.2")));
    for (const Case &c : cases) {
        std::vector<int> woken;
        LedgerTestWaiter receiver(0, &woken);
        // Bounds per peer and per account 1000; a message that reserves an answer page counts 400.
        auto ledger = std::make_shared<TcpOutputLedger>(TcpOutputLedger::Bounds {1000, 1000, 1 << 30, 400});
        // The office is over its bound: a connection of it goes on only with its allowance.
        TcpOutputHolding officeFiller(ledger, office);
        officeFiller.report(TcpOutputHolding::Part::Unwritten, 1100);
        TcpOutputHolding mover(ledger, office);
        mover.setAccount(QString::fromLatin1(c.accountBefore));
        TcpOutputHolding blocker(ledger, office);
        if (c.keptWhileWaiting) {
            ASSERT_TRUE(blocker.tryHandOn(&receiver, Reservation::AnswerPage)) << c.name;
            ASSERT_FALSE(mover.tryHandOn(&receiver, Reservation::AnswerPage)) << c.name;
            blocker.messageProcessed(Reservation::AnswerPage);
        } else {
            ASSERT_TRUE(mover.tryHandOn(&receiver, Reservation::AnswerPage)) << c.name;
        }
        ASSERT_TRUE(mover.hasAllowance()) << c.name;
        // The account is over its bound at home, where another of its connections may have
        // gone on with its allowance.
        TcpOutputHolding homeFiller(ledger, home);
        homeFiller.setAccount(QStringLiteral("user:1"));
        homeFiller.report(TcpOutputHolding::Part::Unwritten, 1100);
        TcpOutputHolding other(ledger, home);
        other.setAccount(QStringLiteral("user:1"));
        if (c.accountAllowanceKept) {
            ASSERT_TRUE(other.tryHandOn(&receiver, Reservation::AnswerPage)) << c.name;
            ASSERT_TRUE(other.hasAllowance()) << c.name;
        }
        ASSERT_EQ(ledger->allowanceCount(), c.accountAllowanceKept ? 2 : 1) << c.name;

        mover.setAccount(QStringLiteral("user:1"));
        EXPECT_EQ(ledger->allowanceCount(), c.accountAllowanceKept ? 1 : 0) << c.name;
        EXPECT_FALSE(mover.hasAllowance()) << c.name;
        EXPECT_EQ(other.hasAllowance(), c.accountAllowanceKept) << c.name;
        // The office's allowance is free again for its next connection.
        TcpOutputHolding next(ledger, office);
        ASSERT_TRUE(next.tryHandOn(&receiver, Reservation::AnswerPage)) << c.name;
        EXPECT_TRUE(next.hasAllowance()) << c.name;
        next.messageProcessed(Reservation::AnswerPage);

        // Everything goes back; the mover, idle, keeps no entry.
        if (!c.keptWhileWaiting) {
            mover.messageProcessed(Reservation::AnswerPage);
        }
        if (c.accountAllowanceKept) {
            other.messageProcessed(Reservation::AnswerPage);
        }
        officeFiller.report(TcpOutputHolding::Part::Unwritten, 0);
        homeFiller.report(TcpOutputHolding::Part::Unwritten, 0);
        EXPECT_EQ(ledger->allowanceCount(), 0) << c.name;
        EXPECT_EQ(ledger->entryCount(), 0) << c.name;
        EXPECT_EQ(ledger->total(), 0) << c.name;
    }
}

TEST(TcpOutputLedgerTest, OutputOnItsWayToTheWorkerReservesNothingButIsHeld)
{
    // Bounds per peer and per account 1000, server 1500; a message handed on counts 400.
    auto ledger = std::make_shared<TcpOutputLedger>(TcpOutputLedger::Bounds {1000, 1000, 1500, 400});
    const PeerKey office(QHostAddress(QStringLiteral("192.0.2.1")));
    std::vector<int> woken;
    LedgerTestWaiter receiver(0, &woken);
    // An event goes to every connection of one busy address, ten members behind it.
    std::vector<std::unique_ptr<TcpOutputHolding>> members;
    for (int i = 0; i < 10; ++i) {
        members.push_back(std::make_unique<TcpOutputHolding>(ledger, office));
        members.back()->setAccount(QStringLiteral("user:%1").arg(i));
        members.back()->outputQueued();
    }
    // Made already, the events reserve nothing: a request of the same address goes on within
    // the bounds, not on an allowance.
    TcpOutputHolding requester(ledger, office);
    requester.setAccount(QStringLiteral("user:10"));
    ASSERT_TRUE(requester.tryHandOn(&receiver, Reservation::AnswerPage));
    EXPECT_FALSE(requester.hasAllowance());
    EXPECT_EQ(ledger->allowanceCount(), 0);
    EXPECT_EQ(ledger->waiterCount(), 0);
    requester.messageProcessed(Reservation::AnswerPage);

    // Until its worker has encoded it, a connection with an event on its way does not hold
    // nothing: past the bounds it waits instead of taking the allowance.
    TcpOutputHolding filler(ledger, office);
    filler.report(TcpOutputHolding::Part::Unwritten, 2000);
    EXPECT_FALSE(members[0]->tryHandOn(&receiver, Reservation::AnswerPage));
    EXPECT_FALSE(members[0]->hasAllowance());
    // Once encoded and written it holds nothing, and the allowance is its.
    members[0]->outputTaken(0);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return woken.size() == 1; }));
    EXPECT_TRUE(members[0]->hasAllowance());
    ASSERT_TRUE(members[0]->tryHandOn(&receiver, Reservation::AnswerPage));
    members[0]->messageProcessed(Reservation::AnswerPage);
    for (auto &member : members) {
        if (member != members[0]) {
            member->outputTaken(0);
        }
    }
    filler.report(TcpOutputHolding::Part::Unwritten, 0);
    EXPECT_EQ(ledger->total(), 0);
    EXPECT_EQ(ledger->allowanceCount(), 0);
}

TEST(TcpOutputLedgerTest, ALightMessageWaitsOnlyWhileItsConnectionHoldsOutputAndAddsNothingToItsBound)
{
    // Bounds per peer and per account 1000; a message that reserves an answer page counts 400.
    auto ledger = std::make_shared<TcpOutputLedger>(TcpOutputLedger::Bounds {1000, 1000, 1000000, 400});
    const PeerKey office(QHostAddress(QStringLiteral("192.0.2.1")));
    std::vector<int> woken;
    enum { Heavy0, Heavy1, Heavy2, Heavy3, Pinger, Count };
    std::vector<std::unique_ptr<LedgerTestWaiter>> receivers;
    std::vector<std::unique_ptr<TcpOutputHolding>> holdings;
    for (int i = 0; i < Count; ++i) {
        receivers.push_back(std::make_unique<LedgerTestWaiter>(i, &woken));
        holdings.push_back(std::make_unique<TcpOutputHolding>(ledger, office));
    }
    const auto tryHandOn = [&](int i, Reservation reservation) {
        return holdings[size_t(i)]->tryHandOn(receivers[size_t(i)].get(), reservation);
    };

    // Requests of the office that may answer with a page: three fit (0, 400, 800), the fourth
    // holds nothing and goes on with the allowance.
    for (int i = Heavy0; i <= Heavy3; ++i) {
        ASSERT_TRUE(tryHandOn(i, Reservation::AnswerPage)) << i;
    }
    EXPECT_EQ(ledger->loadOfPeer(office), 1600);
    EXPECT_TRUE(holdings[Heavy3]->hasAllowance());
    // Their reservations hold the bound, and the allowance is taken: a ping of a connection
    // whose own output waits unread waits like any other message ...
    holdings[Pinger]->report(TcpOutputHolding::Part::Unwritten, 10);
    EXPECT_FALSE(tryHandOn(Pinger, Reservation::None));
    EXPECT_EQ(ledger->waiterCount(), 1);
    EXPECT_EQ(ledger->loadOfPeer(office), 1610);
    // ... while one of a connection that holds no output goes on without the allowance: a
    // neighbour's handshake, login or keep-alive, answered by a small record of a fixed size.
    LedgerTestWaiter idleReceiver(Count, &woken);
    TcpOutputHolding idle(ledger, office);
    ASSERT_TRUE(idle.tryHandOn(&idleReceiver, Reservation::None));
    EXPECT_FALSE(idle.hasAllowance());
    EXPECT_EQ(ledger->allowanceCount(), 1) << "Heavy3's";
    EXPECT_EQ(ledger->messagesInFlightOfPeer(office), 5);
    idle.messageProcessed(Reservation::None);
    EXPECT_EQ(ledger->loadOfPeer(office), 1610);
    EXPECT_EQ(ledger->messagesInFlightOfPeer(office), 4);
    // Once its client has taken its output, the waiting ping goes on too, its peer still past
    // its bound and the allowance still taken. (A wake-up is decided, and counted, in the call
    // that makes it possible.)
    holdings[Pinger]->report(TcpOutputHolding::Part::Unwritten, 0);
    ASSERT_EQ(ledger->wokenCount(), 1) << "a ping waited although its connection held no output";
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return woken.size() == 1; }))
        << "a ping waited although its connection held no output";
    EXPECT_EQ(woken, (std::vector<int> {Pinger}));
    EXPECT_EQ(ledger->loadOfPeer(office), 1600);
    ASSERT_TRUE(tryHandOn(Pinger, Reservation::None));
    EXPECT_FALSE(holdings[Pinger]->hasAllowance()) << "it went on without the allowance";
    // Two requests are processed without an answer: the peer falls to its bound (800).
    holdings[Heavy0]->messageProcessed(Reservation::AnswerPage);
    holdings[Heavy1]->messageProcessed(Reservation::AnswerPage);
    EXPECT_EQ(ledger->loadOfPeer(office), 800);

    // Logins of twenty members of the office at once, each from a connection of its own: all
    // go on within the bound, and none adds to it or takes an allowance.
    std::vector<std::unique_ptr<TcpOutputHolding>> logins;
    for (int i = 0; i < 20; ++i) {
        logins.push_back(std::make_unique<TcpOutputHolding>(ledger, office));
        ASSERT_TRUE(logins.back()->tryHandOn(receivers[Pinger].get(), Reservation::None)) << i;
    }
    EXPECT_EQ(ledger->loadOfPeer(office), 800);
    EXPECT_EQ(ledger->byPeer(office), 0);
    EXPECT_EQ(ledger->messagesInFlightOfPeer(office), 2 + 1 + 20);
    EXPECT_EQ(ledger->allowanceCount(), 1) << "Heavy3's";
    EXPECT_EQ(ledger->waiterCount(), 0);
    // A request that may answer with a page still counts, beside them.
    ASSERT_TRUE(tryHandOn(Heavy0, Reservation::AnswerPage));
    EXPECT_EQ(ledger->loadOfPeer(office), 1200);
    // Their answers count by their bytes once encoded, whether they are taken before or after
    // their messages are released; a login let through and then not handed on (its memory did
    // not fit) counts nothing.
    for (int i = 0; i < 20; ++i) {
        TcpOutputHolding &login = *logins[size_t(i)];
        if (i % 3 == 0) {
            login.handOnCancelled(Reservation::None);
            continue;
        }
        login.outputQueued();
        if (i % 3 == 1) {
            login.messageProcessed(Reservation::None);
            login.outputTaken(10);
        } else {
            login.outputTaken(10);
            login.messageProcessed(Reservation::None);
        }
    }
    EXPECT_EQ(ledger->byPeer(office), 13 * 10);
    EXPECT_EQ(ledger->loadOfPeer(office), 1200 + 13 * 10);
    EXPECT_EQ(ledger->messagesInFlightOfPeer(office), 4);

    // Everything goes back, with the connections that close with a message in flight.
    for (auto &login : logins) {
        login->report(TcpOutputHolding::Part::Unwritten, 0);
    }
    holdings[Heavy2]->messageProcessed(Reservation::AnswerPage);
    holdings.clear();
    EXPECT_EQ(ledger->total(), 0);
    EXPECT_EQ(ledger->loadOfPeer(office), 0);
    logins.clear();
    EXPECT_EQ(ledger->messagesInFlightOfPeer(office), 0);
    EXPECT_EQ(ledger->allowanceCount(), 0);
    EXPECT_EQ(ledger->waiterCount(), 0);
}

TEST(TcpOutputLedgerTest, EachReservationEndsWithTheAnswerItWasMadeFor)
{
    auto ledger = std::make_shared<TcpOutputLedger>(TcpOutputLedger::Bounds {1000, 1000, 1000000, 400});
    const PeerKey office(QHostAddress(QStringLiteral("192.0.2.1")));
    std::vector<int> woken;
    LedgerTestWaiter receiver(0, &woken);
    TcpOutputHolding connection(ledger, office);

    // A login: its answer and the session's key are sent while it is processed, and it binds
    // the connection to its user meanwhile. Nothing reserves; the login moves with the account.
    ASSERT_TRUE(connection.tryHandOn(&receiver, Reservation::None));
    connection.outputQueued();
    connection.setAccount(QStringLiteral("user:1"));
    EXPECT_EQ(ledger->messagesInFlightOfAccount(QStringLiteral("user:1")), 1);
    connection.outputQueued();
    connection.messageProcessed(Reservation::None);
    EXPECT_EQ(ledger->messagesInFlightOfAccount(QStringLiteral("user:1")), 0);
    EXPECT_EQ(ledger->loadOfPeer(office), 0);
    // A history request follows while the login's answers are still on their way to the
    // worker. Its answer reserves until the worker has encoded that answer, not the login's
    // answers before it.
    ASSERT_TRUE(connection.tryHandOn(&receiver, Reservation::AnswerPage));
    connection.outputQueued();
    connection.messageProcessed(Reservation::AnswerPage);
    EXPECT_EQ(ledger->loadOfPeer(office), 400);
    connection.outputTaken(30);
    EXPECT_EQ(ledger->loadOfPeer(office), 400 + 30) << "the login's answer";
    connection.outputTaken(60);
    EXPECT_EQ(ledger->loadOfPeer(office), 400 + 60) << "the session's key";
    connection.outputTaken(5000);
    EXPECT_EQ(ledger->loadOfPeer(office), 5000) << "the page";
    EXPECT_EQ(ledger->byAccount(QStringLiteral("user:1")), 5000);
    // Nor does an event queued before a request's answer.
    connection.report(TcpOutputHolding::Part::Unwritten, 0);
    connection.outputQueued();
    ASSERT_TRUE(connection.tryHandOn(&receiver, Reservation::AnswerPage));
    connection.outputQueued();
    connection.messageProcessed(Reservation::AnswerPage);
    EXPECT_EQ(ledger->loadOfPeer(office), 400);
    connection.outputTaken(20);
    EXPECT_EQ(ledger->loadOfPeer(office), 400 + 20) << "the event";
    connection.outputTaken(3000);
    EXPECT_EQ(ledger->loadOfPeer(office), 3000) << "the answer";
    connection.report(TcpOutputHolding::Part::Unwritten, 0);
    EXPECT_EQ(ledger->loadOfPeer(office), 0);

    // Above its bound from another connection's bytes, a connection that holds nothing goes on
    // with a request on the allowance, keeps it while its answer is held and gives it back to
    // the next that waits once its peer has taken it.
    TcpOutputHolding filler(ledger, office);
    filler.report(TcpOutputHolding::Part::Unwritten, 2000);
    ASSERT_TRUE(connection.tryHandOn(&receiver, Reservation::AnswerPage));
    EXPECT_TRUE(connection.hasAllowance());
    LedgerTestWaiter otherReceiver(1, &woken);
    auto other = std::make_unique<TcpOutputHolding>(ledger, office);
    other->setAccount(QStringLiteral("user:2"));
    EXPECT_FALSE(other->tryHandOn(&otherReceiver, Reservation::AnswerPage));
    connection.outputQueued();
    connection.messageProcessed(Reservation::AnswerPage);
    connection.outputTaken(40);
    EXPECT_TRUE(connection.hasAllowance());
    connection.report(TcpOutputHolding::Part::Unwritten, 0);
    EXPECT_FALSE(connection.hasAllowance());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return woken.size() == 1; }));
    EXPECT_EQ(woken, (std::vector<int> {1}));
    ASSERT_TRUE(other->tryHandOn(&otherReceiver, Reservation::AnswerPage));
    // It moves to another account and closes with its request in flight: everything goes back.
    other->setAccount(QStringLiteral("user:3"));
    EXPECT_EQ(ledger->messagesInFlightOfAccount(QStringLiteral("user:2")), 0);
    EXPECT_EQ(ledger->messagesInFlightOfAccount(QStringLiteral("user:3")), 1);
    other.reset();
    filler.report(TcpOutputHolding::Part::Unwritten, 0);
    EXPECT_EQ(ledger->total(), 0);
    EXPECT_EQ(ledger->loadOfPeer(office), 0);
    EXPECT_EQ(ledger->messagesInFlightOfPeer(office), 0);
    EXPECT_EQ(ledger->messagesInFlightOfAccount(QStringLiteral("user:3")), 0);
    EXPECT_EQ(ledger->allowanceCount(), 0);
    EXPECT_EQ(ledger->waiterCount(), 0);
}

// The server makes its pool with the default settings: each peer and each account may hold
// 64 MiB of frame output.
TEST(TcpOutputLedgerTest, APoolOfTheDefaultSettingsBoundsEachPeerAndEachAccountAt64MiB)
{
    const TcpConnectionPool pool;
    EXPECT_EQ(pool.outputLedger().bounds().perPeer, 67108864);
    EXPECT_EQ(pool.outputLedger().bounds().perAccount, 67108864);
}

TEST(TcpAnswerReservationTest, OnlyPingsHandshakesLoginsAndResumptionsReserveNothing)
{
    std::vector<std::string> light;
    std::vector<std::string> logins;
    std::vector<std::string> loginAnswers;
    for (const NetworkMessageType type : NetworkMessageType::allValues()) {
        if (TcpAnswerReservation::of(type) == Reservation::None) {
            light.push_back(type.name().toStdString());
        }
        if (TcpAnswerReservation::mayBindAccount(type)) {
            logins.push_back(type.name().toStdString());
        }
        if (TcpAnswerReservation::answersAccountBinding(type)) {
            loginAnswers.push_back(type.name().toStdString());
        }
    }
    EXPECT_EQ(light,
        (std::vector<std::string> {
            "HandshakeRequest", "TcpPingRequest", "LoginRequest", "InitConnectionRequest"}));
    EXPECT_EQ(logins, (std::vector<std::string> {"LoginRequest", "InitConnectionRequest"}));
    EXPECT_EQ(loginAnswers, (std::vector<std::string> {"InitConnectionResponse", "LoginResponse"}));
    // A code the server does not know (a newer client's) reserves a page.
    EXPECT_EQ(TcpAnswerReservation::of(
                  NetworkMessageType::fromRawValue(NetworkMessageType::MaxMessageTypeCode + 1)),
        Reservation::AnswerPage);
}

using HeldReader = TcpTestHeldReader;

// Answers larger than what the system's buffers take of a connection, so that what the ledger
// counts is what the connections hold.
constexpr qint64 AnswerSize = 1024 * 1024;
constexpr qint64 Bound = 1024 * 1024;
constexpr qint64 Unbounded = qint64(1) << 40;
constexpr int FloodConnections = 6;
constexpr int RequestsPerConnection = 12;

// A pool whose receiver answers every request with a large answer ("<request id>:" and
// padding), as a history request is answered. The flood asks for the server's health: a
// request that reserves an answer page. Connections are given
// their accounts as they come, by the address they come from.
struct FloodTestServer
{
    FloodTestServer(const TcpConnectionSettings &settings, QHash<QString, QString> accountByAddress)
        : pool(settings)
        , receiver(&pool)
        , listener(&pool, 64 * 1024)
    {
        QObject::connect(&pool, &TcpConnectionPool::connectionCreated, &pool,
            [this, accountByAddress](TcpConnection *connection) {
                created.append(connection);
                connection->setOutputAccount(accountByAddress.value(connection->peerAddress().toString()));
            });
        receiver.onMessage = [](const NetworkMessage &message, TcpConnection *connection) {
            if (!message.isRequest()) {
                return;
            }
            const QString text
                = QString::number(static_cast<const Request &>(message).requestId()) + QLatin1Char(':');
            connection->sendToClientWithDeletion(
                new ServerErrorEvent(text + QString(AnswerSize - text.size(), QLatin1Char('x'))));
        };
    }

    // Requests that reached the main thread from connections of the address.
    int requestsFrom(const QString &address) const
    {
        int count = 0;
        for (const TcpTestReceivedMessage &message : receiver.messages()) {
            count += message.connection != nullptr && message.connection->peerAddress().toString() == address;
        }
        return count;
    }

    TcpConnectionPool pool;
    TcpTestReceiver receiver;
    TcpTestListener listener;
    QList<TcpConnection *> created;
};

// Which bound the flood meets: its connections from two addresses of one account, from one
// address without an account, or of many accounts and addresses against the server's bound.
struct FloodCase
{
    const char *name;
    qint64 perPeer;
    qint64 perAccount;
    qint64 total;
    // The flood's addresses (its connections take them in turn) and their accounts.
    QStringList floodAddresses;
    QHash<QString, QString> accounts;
    // The flood's peers and accounts whose allowance the bound that acts leaves: each may have
    // one answer past it.
    int allowances;
};

void PrintTo(const FloodCase &floodCase, std::ostream *out)
{
    *out << floodCase.name;
}

class TcpOutputLedgerFloodTest : public testing::TestWithParam<FloodCase>
{
};

TEST_P(TcpOutputLedgerFloodTest,
    ConnectionsThatNeverReadHoldTheBoundWhileOthersAreServedThenGetEveryAnswerInOrder)
{
    const FloodCase &floodCase = GetParam();
    TcpConnectionSettings settings = tcpTestSettings();
    settings.maxPeerPendingOutputSize = floodCase.perPeer;
    settings.maxAccountPendingOutputSize = floodCase.perAccount;
    settings.maxServerPendingOutputSize = floodCase.total;
    settings.reservedOutputPerMessage = AnswerSize;
    QHash<QString, QString> accounts = floodCase.accounts;
    accounts.insert(QStringLiteral("127.0.0.9"), QStringLiteral("user:honest"));
    FloodTestServer server(settings, accounts);

    std::vector<std::unique_ptr<HeldReader>> flood;
    for (int i = 0; i < FloodConnections; ++i) {
        const QString &address = floodCase.floodAddresses.at(i % floodCase.floodAddresses.size());
        flood.push_back(std::make_unique<HeldReader>(server.listener.port(), address));
    }
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == FloodConnections; }));
    // Every request at once, read ahead by nobody.
    for (int k = 1; k <= RequestsPerConnection; ++k) {
        for (const auto &reader : flood) {
            reader->send(ServerHealthRequest(k));
        }
    }
    // Settled: every connection waits for room or has had every request answered, every one
    // that waits is queued in the ledger (no wake-up is on its way to it), and no message of
    // the flood is on its way to be answered. From there only the flood's own drain could
    // wake a waiter, and its answers are larger than what the system's buffers take.
    const TcpOutputLedger &ledger = server.pool.outputLedger();
    const auto settled = [&] {
        int done = 0;
        int waiting = 0;
        for (TcpConnection *connection : std::as_const(server.created)) {
            const bool isWaiting = connection->statistics().isWaitingForOutputRoom.load();
            waiting += isWaiting;
            done += isWaiting || server.receiver.requestIdsOf(connection).size() == RequestsPerConnection;
        }
        int inFlight = 0;
        for (const QString &address : floodCase.floodAddresses) {
            inFlight += ledger.messagesInFlightOfPeer(PeerKey(QHostAddress(address)));
        }
        return done == FloodConnections && ledger.waiterCount() == waiting && inFlight == 0;
    };
    const auto describe = [&] {
        QString text;
        for (TcpConnection *connection : std::as_const(server.created)) {
            text += QStringLiteral("[%1 asked, waiting %2, held %3] ")
                        .arg(server.receiver.requestIdsOf(connection).size())
                        .arg(connection->statistics().isWaitingForOutputRoom.load())
                        .arg(connection->outputHeld());
        }
        return text.toStdString();
    };
    // Each change of the ledger's figures or queue is a step towards it.
    const auto ledgerChanges = [&] { return qint64(ledger.changeCount()); };
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(settled, ledgerChanges)) << describe();

    // Seen from outside: requests processed and connections paused. Each request handed on
    // while the flood's figure fitted its bound adds one answer; past the bound only one
    // connection of each peer and account goes on at a time: the bound's worth, one answer
    // that crossed it and one per allowance, against all of them (and one more for what the
    // system's buffers took and the ledger no longer counts).
    const int answered = int(server.receiver.messages().size());
    const qint64 bytesPerAnswer
        = DataFrame(ServerErrorEvent(QString(AnswerSize, QLatin1Char('x'))).toByteArray(false))
              .toByteArray()
              .size();
    const qint64 bound = qMin(qMin(floodCase.perPeer, floodCase.perAccount), floodCase.total);
    EXPECT_LE(answered, bound / bytesPerAnswer + 2 + floodCase.allowances)
        << floodCase.name << ": " << describe();
    EXPECT_LT(answered, FloodConnections * RequestsPerConnection);
    int waiting = 0;
    for (TcpConnection *connection : std::as_const(server.created)) {
        waiting += connection->statistics().isWaitingForOutputRoom.load();
    }
    EXPECT_GE(waiting, FloodConnections - floodCase.allowances) << describe();
    // What the ledger saw of the flood: its bound, the answer that crossed it and one per
    // allowance (each with the small answer to a ping), and the socket's copies of what each
    // writing connection gave it ahead, which come after its answer was let through: at most its
    // write-ahead, what it sent of its first chunk and the buffer of the record being sent.
    const qint64 answerFrame = TcpSocketWorker::countedFrameSize(bytesPerAnswer + 256, true);
    const qint64 socketCopies
        = TcpSocketWorker::SocketWriteAhead + 2 * TcpSocketWorker::TlsRecordPayload + 2048;
    EXPECT_LE(ledger.peakTotal(),
        bound + (1 + floodCase.allowances) * answerFrame + FloodConnections * socketCopies)
        << floodCase.name;
    EXPECT_GT(ledger.peakTotal(), bound) << floodCase.name;

    QList<int> expected;
    for (int k = 1; k <= RequestsPerConnection; ++k) {
        expected.append(k);
    }
    const int answeredBeforeHonest = int(server.receiver.messages().size());

    // Another member from another address is served meanwhile, request after request (under
    // the server's bound, as one that holds nothing once it has read its answers).
    HeldReader honest(server.listener.port(), QStringLiteral("127.0.0.9"));
    honest.startReading();
    for (int k = 1; k <= 3; ++k) {
        honest.send(ServerHealthRequest(k));
        ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
            [&] { return honest.answerIds().size() == k; }, [&] { return honest.bytesReceived(); }))
            << floodCase.name << " request " << k;
    }
    EXPECT_EQ(honest.answerIds(), (QList<int> {1, 2, 3}));
    EXPECT_EQ(server.receiver.messages().size(), answeredBeforeHonest + 3);

    // Once the flood reads, every answer arrives, in order, none lost, however long the machine
    // takes for it: as long as bytes arrive.
    ASSERT_TRUE(tcpTestReadAllAnswers(flood, QList<int>(qsizetype(flood.size()), RequestsPerConnection)))
        << describe();
    for (const auto &reader : flood) {
        EXPECT_EQ(reader->answerIds(), expected);
        EXPECT_TRUE(reader->isConnected());
    }
    // The workers give back what their connections held as they finish, on their own threads.
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        return ledger.total() == 0 && ledger.waiterCount() == 0;
    })) << ledger.total()
        << " held, " << ledger.waiterCount() << " waiting";
}

const QString Flood1 = QStringLiteral("127.0.0.1");
const QString Flood2 = QStringLiteral("127.0.0.2");
const QString Flood3 = QStringLiteral("127.0.0.3");

INSTANTIATE_TEST_SUITE_P(Bounds, TcpOutputLedgerFloodTest,
    testing::Values(FloodCase {"account", Unbounded, Bound, Unbounded, {Flood1, Flood2},
                        {{Flood1, QStringLiteral("user:7")}, {Flood2, QStringLiteral("user:7")}}, 1},
        FloodCase {"peer", Bound, Unbounded, Unbounded, {Flood1}, {}, 1},
        FloodCase {"server", Unbounded, Unbounded, Bound, {Flood1, Flood2, Flood3},
            {{Flood1, QStringLiteral("user:1")}, {Flood2, QStringLiteral("user:2")}}, 3}),
    [](const testing::TestParamInfo<FloodCase> &info) { return std::string(info.param.name); });

TEST(TcpOutputLedgerCloseTest, ConnectionsClosedWhileTheyWaitGiveEverythingBack)
{
    TcpConnectionSettings settings = tcpTestSettings();
    settings.maxAccountPendingOutputSize = Bound;
    settings.closeGraceTimeInMillis = 200;
    FloodTestServer server(settings, {{Flood1, QStringLiteral("user:7")}});
    std::vector<std::unique_ptr<HeldReader>> flood;
    for (int i = 0; i < FloodConnections; ++i) {
        flood.push_back(std::make_unique<HeldReader>(server.listener.port(), Flood1));
    }
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == FloodConnections; }));
    for (int k = 1; k <= RequestsPerConnection; ++k) {
        for (const auto &reader : flood) {
            reader->send(ServerHealthRequest(k));
        }
    }
    const TcpOutputLedger &ledger = server.pool.outputLedger();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return ledger.waiterCount() >= 2; }, 60000));

    // Closed from both ends while they wait, and while answers are on their way: the server
    // closes half, the peers of the others go; whatever comes first, nothing stays held.
    for (int i = 0; i < FloodConnections; i += 2) {
        server.created.at(i)->closeAfterPendingOutput();
        server.created.at(i + 1)->sendToClientWithDeletion(new ServerErrorEvent(QString(100000, 'y')));
    }
    for (int i = 1; i < FloodConnections; i += 2) {
        flood[size_t(i)].reset();
    }
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == 0; }, 60000));
    // The workers give back what their connections held as they finish, on their own threads.
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        return ledger.total() == 0 && ledger.waiterCount() == 0;
    })) << ledger.total()
        << " held, " << ledger.waiterCount() << " waiting";
    EXPECT_EQ(ledger.byAccount(QStringLiteral("user:7")), 0);
}

} // namespace

#include "TcpOutputLedgerTest.moc"
