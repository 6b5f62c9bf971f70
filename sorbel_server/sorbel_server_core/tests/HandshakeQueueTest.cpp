#include "listener/HandshakeQueue.h"

#include <QCoreApplication>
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

} // namespace

// A flood of handshakes of peers without standing waits behind every handshake of a peer with
// standing, even one whose ClientHello was read after the flood's had queued: one handshake
// starts per turn, the peers with standing first, each kind in the order it came, and a
// socket that went while it waited is passed over.
TEST(HandshakeQueueTest, HandshakesOfPeersWithStandingStartFirst)
{
    using Standing = HandshakeQueue::Standing;
    std::vector<QString> started;
    HandshakeQueue queue([&started](QObject *socket) { started.push_back(socket->objectName()); });
    std::vector<std::unique_ptr<QObject>> sockets;
    const auto enqueue = [&](const QString &name, Standing standing) {
        sockets.push_back(std::make_unique<QObject>());
        sockets.back()->setObjectName(name);
        queue.enqueue(sockets.back().get(), standing);
    };
    for (int i = 0; i < 4; ++i)
        enqueue(QStringLiteral("flood%1").arg(i), Standing::Without);
    enqueue(QStringLiteral("member0"), Standing::With);
    // The flood's second socket goes while it waits.
    sockets[1].reset();

    handshakeQueueTestTurn(queue);
    EXPECT_EQ(started, std::vector<QString>({QStringLiteral("member0")}));
    // Read after the flood's and the first start: it goes ahead of the flood all the same.
    enqueue(QStringLiteral("member1"), Standing::With);
    handshakeQueueTestTurn(queue);
    EXPECT_EQ(started, std::vector<QString>({QStringLiteral("member0"), QStringLiteral("member1")}));
    for (int turn = 0; turn < 5; ++turn)
        handshakeQueueTestTurn(queue);
    EXPECT_EQ(started,
        std::vector<QString>({QStringLiteral("member0"), QStringLiteral("member1"), QStringLiteral("flood0"),
            QStringLiteral("flood2"), QStringLiteral("flood3")}));
    EXPECT_EQ(queue.waiting(), 0);
}
