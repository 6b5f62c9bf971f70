// The client side of the engine-event broadcast benchmark, in a process of its own.
//
//   sorbel_engine_event_bench_client PORT COUNT
//       opens COUNT TLS connections, sends one ping on each (its frame signature makes the
//       server take the connection) and prints "ready" once every one is encrypted. From then on it stamps, with the monotonic clock, every
//       text-message-created event that arrives; when each connection has received one, it
//       prints "m" and the COUNT receipt times in nanoseconds, and starts the next round. It
//       ends when its standard input closes.

#include "OpenFileLimit.h"
#include "diagnostics/TcpPingRequest.h"
#include "serialization/DataFrame.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct EventBenchClientConnection
{
    std::unique_ptr<QSslSocket> socket;
    QByteArray received;
    bool hasEventThisRound = false;
};

constexpr quint16 EventBenchTextMessageCreatedEventType = 119;

long long eventBenchNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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
    int encrypted = 0;
    std::vector<long long> receipts;
    receipts.reserve(size_t(count));

    const auto onFrame = [&](EventBenchClientConnection &connection, const QByteArray &payload) {
        if (payload.size() < 2)
            return;
        const quint16 type = quint16(quint8(payload[0]) | (quint8(payload[1]) << 8));
        if (type != EventBenchTextMessageCreatedEventType || connection.hasEventThisRound)
            return;
        connection.hasEventThisRound = true;
        receipts.push_back(eventBenchNowNs());
        if (int(receipts.size()) < count)
            return;
        std::string line = "m";
        for (const long long receipt : receipts)
            line += ' ' + std::to_string(receipt);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        receipts.clear();
        for (EventBenchClientConnection &each : connections)
            each.hasEventThisRound = false;
    };

    // A window of handshakes at a time.
    const int window = 200;
    int started = 0;
    std::function<void()> startNext;
    startNext = [&] {
        if (started >= count)
            return;
        EventBenchClientConnection &connection = connections[size_t(started++)];
        connection.socket = std::make_unique<QSslSocket>();
        QSslSocket *socket = connection.socket.get();
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        QObject::connect(socket, &QSslSocket::encrypted, socket, [socket, &ping, &startNext, &encrypted, count] {
            socket->write(ping);
            if (++encrypted == count) {
                std::printf("ready\n");
                std::fflush(stdout);
            }
            startNext();
        });
        QObject::connect(socket, &QSslSocket::readyRead, socket, [&, socket, pointer = &connection] {
            pointer->received += socket->readAll();
            for (;;) {
                const DataFrame frame = DataFrame::readFrom(&pointer->received, DataFrame::DefaultMaxDataLength);
                if (frame.isNull())
                    break;
                onFrame(*pointer, frame.data());
            }
        });
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    };
    for (int i = 0; i < window; ++i)
        startNext();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            application.quit();
    });
    return application.exec();
}
