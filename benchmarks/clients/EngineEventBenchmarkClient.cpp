// The client side of the engine-event broadcast benchmark, in a process of its own.
//
//   sorbel_engine_event_bench_client PORT COUNT
//       opens COUNT TLS connections, sends one ping on each (its frame signature makes the
//       server take the connection) and prints "ready" once every one is encrypted. From then on it stamps,
//       with the monotonic clock, every text-message-created event that arrives; when each connection has
//       received one, it prints "m" and the COUNT receipt times in nanoseconds, and starts the next round. It
//       ends when its standard input closes. Every connection pings every 15 s, so that a long
//       run on a busy machine does not meet the server's ping time-out.

#include "BenchmarkClientRounds.h"
#include "OpenFileLimit.h"
#include "diagnostics/TcpPingRequest.h"
#include "serialization/DataFrame.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct EventBenchClientConnection
{
    std::unique_ptr<QSslSocket> socket;
    QByteArray received;
};

constexpr quint16 EventBenchTextMessageCreatedEventType = 119;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: %s PORT COUNT\n", argv[0]);
        return 2;
    }
    const quint16 port = quint16(arguments[1].toUInt());
    const int count = arguments[2].toInt();
    OpenFileLimit::raiseToHardLimit();

    const QByteArray ping
        = DataFrame(client_server_protocol::TcpPingRequest(1, 0, 0).toByteArray(false)).toByteArray();
    std::vector<EventBenchClientConnection> connections(static_cast<size_t>(count));
    std::unique_ptr<BenchmarkClientRounds> rounds;
    rounds = std::make_unique<BenchmarkClientRounds>(count, [&](int index) {
        EventBenchClientConnection &connection = connections[size_t(index)];
        connection.socket = std::make_unique<QSslSocket>();
        QSslSocket *socket = connection.socket.get();
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        QObject::connect(socket, &QSslSocket::encrypted, socket, [socket, &ping, &rounds] {
            socket->write(ping);
            rounds->connectionOpened();
        });
        QObject::connect(
            socket, &QSslSocket::readyRead, socket, [&rounds, socket, index, pointer = &connection] {
                pointer->received += socket->readAll();
                for (;;) {
                    const DataFrame frame
                        = DataFrame::readFrom(&pointer->received, DataFrame::DefaultMaxDataLength);
                    if (frame.isNull())
                        break;
                    const QByteArray payload = frame.data();
                    if (payload.size() >= 2
                        && quint16(quint8(payload[0]) | (quint8(payload[1]) << 8))
                            == EventBenchTextMessageCreatedEventType)
                        rounds->eventReceived(index);
                }
            });
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    });
    QTimer keepAlive;
    QObject::connect(&keepAlive, &QTimer::timeout, &keepAlive, [&] {
        for (EventBenchClientConnection &connection : connections) {
            if (connection.socket && connection.socket->isEncrypted())
                connection.socket->write(ping);
        }
    });
    keepAlive.start(15000);
    // A window of handshakes at a time.
    rounds->start(200);
    return application.exec();
}
