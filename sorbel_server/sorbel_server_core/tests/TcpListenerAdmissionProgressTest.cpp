#include "ServerCoreTestSupport.h"
#include "listener/TcpListener.h"
#include "listener/UndecidedSocketCounter.h"
#include "test_support/EventLoopWaiter.h"

#include <QHashFunctions>
#include <QHostAddress>
#include <QScopeGuard>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

// A connection's place among the undecided sockets starts at what the accept thread saw of it:
// a whole ClientHello that came while the connection waited in the system's queue is a
// handshake about to begin (it gives way last), part of one is partly shown, and a silent
// connection whose whole ClientHello comes later on the accept thread goes on to detection as a
// handshake as well, one whose first bytes come later as partly shown: no longer silent. Each is seen as the
// accept thread left it: the handshake thread is held where it first reads the clock for the socket it has
// taken, before its resolver has looked.
TEST(TcpListenerAdmissionProgressTest, APlaceStartsWhereTheAcceptThreadSawItsConnection)
{
    using Progress = UndecidedSocketCounter::Progress;
    // A TLS record of five bytes that begins a ClientHello: whole to the listener's first look.
    const QByteArray clientHello = QByteArray::fromHex("16030100050100000100");
    struct Case
    {
        const char *name;
        QByteArray atAccept;
        QByteArray afterSilence;
        Progress expected;
    };
    const std::vector<Case> cases = {
        {"a whole ClientHello at accept", clientHello, {}, Progress::Handshake},
        {"part of a ClientHello at accept", clientHello.first(3), {}, Progress::PartlyShown},
        {"a whole ClientHello after silence", {}, clientHello, Progress::Handshake},
        {"part of a ClientHello after silence", {}, clientHello.first(3), Progress::PartlyShown},
    };
    const std::vector<std::pair<Progress, const char *>> progressNames = {{Progress::Silent, "silent"},
        {Progress::PartlyShown, "partly shown"}, {Progress::Handshake, "handshake"}};
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const auto acceptHold = std::make_shared<server_core_test::ThreadHold>();
        const auto handshakeHold = std::make_shared<server_core_test::ThreadHold>();
        TcpListenerSettings settings;
        settings.acceptThreadCount = 1;
        settings.handshakeThreadCount = 1;
        settings.detectionTimeoutMillis = 600000;
        settings.beforeAcceptTurn = [acceptHold] { acceptHold->pass(); };
        // Read on the handshake thread first where it takes a socket over, outside the
        // counter's lock.
        settings.detectionClock = [handshakeHold] {
            if (QThread::currentThread()->objectName() == QLatin1String("TcpHandshakeThread"))
                handshakeHold->pass();
            return qint64(0);
        };
        std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
        ASSERT_TRUE(listener->isListening());
        const auto endListener = qScopeGuard([&] {
            acceptHold->release();
            handshakeHold->release();
            listener.reset();
        });
        const auto progress = [&] {
            return qint64(
                qHashMulti(0, listener->acceptedConnections(), listener->connectionsHandedToDetection(),
                    listener->undecidedSocketCount(), handshakeHold->isHolding()));
        };

        // What comes at accept is there before the accept thread takes its turn.
        acceptHold->holdNext();
        handshakeHold->holdNext();
        const int client = server_core_test::connectFromAddress(
            QHostAddress(QStringLiteral("127.0.12.%1").arg(i + 1)), listener->serverPort());
        ASSERT_GE(client, 0);
        const auto closeClient = qScopeGuard([client] { ::close(client); });
        if (!c.atAccept.isEmpty()) {
            ASSERT_TRUE(server_core_test::sendAcknowledged(client, c.atAccept));
        }
        acceptHold->release();
        if (!c.afterSilence.isEmpty()) {
            ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
                [&] { return listener->undecidedSocketCountAt(Progress::Silent) == 1; }, progress))
                << "the silent connection was not admitted";
            ASSERT_EQ(::send(client, c.afterSilence.constData(), size_t(c.afterSilence.size()), MSG_NOSIGNAL),
                c.afterSilence.size());
        }
        ASSERT_TRUE(
            test_support::runEventLoopWhileProgressing([&] { return handshakeHold->isHolding(); }, progress))
            << "the connection did not reach a handshake thread";
        EXPECT_EQ(listener->undecidedSocketCount(), 1);
        for (const auto &[at, name] : progressNames) {
            EXPECT_EQ(listener->undecidedSocketCountAt(at), at == c.expected ? 1 : 0)
                << "places " << name << " when the handshake thread took the connection";
        }
    }
}
