#include "listener/HandshakeQueue.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Runs the queue's calls posted before this turn: one start at most.
void handshakeQueueTestTurn(HandshakeQueue &queue)
{
    QCoreApplication::sendPostedEvents(&queue, QEvent::MetaCall);
}

// A queue whose starts are recorded by the sockets' names, and its sockets.
struct HandshakeQueueTestBench
{
    std::vector<QString> started;
    std::vector<int> waiting;
    HandshakeQueue queue {[this](QObject *socket) { started.push_back(socket->objectName()); }, nullptr,
        HandshakeQueue::Holds(), [this](int count, int) { waiting.push_back(count); }};
    std::vector<std::unique_ptr<QObject>> sockets;

    // A socket named name of the peer at address.
    void enqueue(const QString &name, const char *address, HandshakeQueue::Standing standing)
    {
        sockets.push_back(std::make_unique<QObject>());
        sockets.back()->setObjectName(name);
        queue.enqueue(sockets.back().get(), PeerKey(QHostAddress(QString::fromLatin1(address))), standing);
    }
    void turns(int count)
    {
        for (int turn = 0; turn < count; ++turn)
            handshakeQueueTestTurn(queue);
    }
};

std::vector<QString> handshakeQueueTestNames(std::initializer_list<const char *> names)
{
    std::vector<QString> result;
    for (const char *name : names)
        result.push_back(QString::fromLatin1(name));
    return result;
}

} // namespace

// A flood of handshakes of peers without standing waits behind every handshake of a peer with
// standing, even one whose ClientHello was read after the flood's had queued: one handshake
// starts per turn, the peers with standing first, and a socket that went while it waited is
// passed over.
TEST(HandshakeQueueTest, HandshakesOfPeersWithStandingStartFirst)
{
    using Standing = HandshakeQueue::Standing;
    HandshakeQueueTestBench bench;
    for (int i = 0; i < 4; ++i)
        bench.enqueue(QStringLiteral("flood%1").arg(i), "192.0.2.1", Standing::Without);
    bench.enqueue(QStringLiteral("member0"), "198.51.100.1", Standing::With);
    // The flood's second socket goes while it waits.
    bench.sockets[1].reset();

    bench.turns(1);
    EXPECT_EQ(bench.started, handshakeQueueTestNames({"member0"}));
    // Read after the flood's and the first start: it goes ahead of the flood all the same.
    bench.enqueue(QStringLiteral("member1"), "198.51.100.1", Standing::With);
    bench.turns(1);
    EXPECT_EQ(bench.started, handshakeQueueTestNames({"member0", "member1"}));
    bench.turns(5);
    EXPECT_EQ(bench.started, handshakeQueueTestNames({"member0", "member1", "flood0", "flood2", "flood3"}));
    EXPECT_EQ(bench.queue.waiting(), 0);
    EXPECT_EQ(bench.waiting.back(), 0);
}

// Peers of one standing take turns, one handshake each: a peer that queued many waits for each
// other peer's between two of its own, and a peer that comes later waits behind one of each
// other peer's at most, not behind all that were queued before it. An IPv6 peer is its /64.
TEST(HandshakeQueueTest, EachPeerStartsOneHandshakeInItsTurn)
{
    using Standing = HandshakeQueue::Standing;
    HandshakeQueueTestBench bench;
    for (int i = 0; i < 4; ++i)
        bench.enqueue(QStringLiteral("a%1").arg(i), "192.0.2.1", Standing::With);
    bench.enqueue(QStringLiteral("b0"), "2001:db8:1:2::1", Standing::With);
    bench.enqueue(QStringLiteral("b1"), "2001:db8:1:2::2", Standing::With);
    bench.turns(1);
    EXPECT_EQ(bench.started, handshakeQueueTestNames({"a0"}));
    bench.enqueue(QStringLiteral("late0"), "203.0.113.7", Standing::With);
    EXPECT_EQ(bench.queue.waiting(), 6);
    EXPECT_EQ(bench.queue.peersWaiting(), 3);
    bench.turns(7);
    EXPECT_EQ(bench.started, handshakeQueueTestNames({"a0", "b0", "a1", "late0", "b1", "a2", "a3"}));
    EXPECT_EQ(bench.queue.waiting(), 0);
}
