// The client side of the frame-connection benchmarks, in a process of its own so that each
// side has its own descriptor limit and its own memory.
//
//   sorbel_tcp_connection_bench_client hold PORT COUNT
//       opens COUNT TLS connections, sends one ping on each and, once every ping is
//       answered, prints "ready" and holds them until its standard input closes.
//   sorbel_tcp_connection_bench_client storm PORT COUNT
//       opens COUNT TLS connections at once, each sends a ping and closes when it is
//       answered; prints "answered MILLISECONDS" when all are, or "failed" after 120 s.

#include "BenchmarkClientArguments.h"
#include "OpenFileLimit.h"
#include "diagnostics/TcpPingRequest.h"
#include "serialization/DataFrame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

struct BenchClientConnection
{
    std::unique_ptr<QSslSocket> socket;
    QByteArray received;
    bool isAnswered = false;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    BenchmarkClientArguments arguments;
    if (!arguments.parse(argv[0], {"hold", "storm"}, {"COUNT"}))
        return 2;
    const bool isStorm = arguments.mode == 1;
    const quint16 port = arguments.port;
    const int count = int(arguments.numbers[0]);
    OpenFileLimit::raiseToHardLimit();

    const QByteArray ping
        = DataFrame(client_server_protocol::TcpPingRequest(1, 0, 0).toByteArray(false)).toByteArray();
    std::vector<BenchClientConnection> connections(static_cast<size_t>(count));
    int answered = 0;
    QElapsedTimer elapsed;
    elapsed.start();

    const auto finishIfDone = [&] {
        if (answered < count) {
            return;
        }
        if (isStorm) {
            std::printf("answered %lld\n", static_cast<long long>(elapsed.elapsed()));
            std::fflush(stdout);
            application.quit();
        } else {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    };

    // A storm opens every connection at once; holding opens them a window at a time.
    const int window = isStorm ? count : 500;
    int started = 0;
    std::function<void()> startNext;
    startNext = [&] {
        if (started >= count) {
            return;
        }
        BenchClientConnection &connection = connections[size_t(started++)];
        connection.socket = std::make_unique<QSslSocket>();
        QSslSocket *socket = connection.socket.get();
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        QObject::connect(socket, &QSslSocket::encrypted, socket, [socket, &ping, &startNext] {
            socket->write(ping);
            startNext();
        });
        QObject::connect(
            socket, &QSslSocket::readyRead, socket, [&, socket, connectionPointer = &connection] {
                connectionPointer->received += socket->readAll();
                if (!connectionPointer->isAnswered
                    && !DataFrame::readFrom(&connectionPointer->received, DataFrame::DefaultMaxDataLength)
                            .isNull()) {
                    connectionPointer->isAnswered = true;
                    ++answered;
                    if (isStorm) {
                        socket->disconnectFromHost();
                    }
                    finishIfDone();
                }
            });
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    };
    for (int i = 0; i < window; ++i) {
        startNext();
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            application.quit();
        }
    });
    QTimer::singleShot(120000, &application, [&] {
        std::printf("failed %d of %d answered\n", answered, count);
        std::fflush(stdout);
        application.exit(1);
    });
    return application.exec();
}
