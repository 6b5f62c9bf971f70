// The client process of the organisation-scale benchmark, started before the server:
//
//   sorbel_organisation_scale_bench_client PORT
//
// Tries to connect to 127.0.0.1:PORT every millisecond until the server listens, then at once
// logs "member1" (an administrator) in on a connection that it keeps, and starts a pinger of
// "member2" on a thread of its own. Prints, with nanoseconds of the steady clock:
//   listen NS             the first connection was accepted
//   answer OK NS          member1's login was answered
// On "clear" (standard input) it sends ClearStorageCache on member1's connection and, once that
// is answered, logs "member3" in on a new connection:
//   cleared OK NS NS      the clear's answer, then member3's login answer
// On "end" it prints the pings since member2's login and quits:
//   ping P50 P99 MAX COUNT   (nanoseconds)

#include "BenchmarkClientArguments.h"
#include "BenchmarkTimes.h"
#include "LoginBenchmarkClient.h"
#include "LoginBenchmarkPinger.h"
#include "diagnostics/ClearStorageCacheRequest.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

using namespace login_bench_client;
using client_server_protocol::NetworkMessageType;

namespace {

// Blocks until a TCP connection to the port is accepted (the server listens); its time.
qint64 waitUntilListening(quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (;;) {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        const bool isConnected
            = ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        const qint64 connectedNs = benchmark_support::nowNs();
        ::close(probe);
        if (isConnected)
            return connectedNs;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A login of "member<userId>" on a connection that stays; frames after the login answer go to
// onFrame.
class KeptLogin : public QObject
{
public:
    KeptLogin(quint16 port, int userId, std::function<void(bool)> answered)
        : m_answered(std::move(answered))
    {
        m_socket.setSslConfiguration(tlsConfiguration());
        connect(
            &m_socket, &QSslSocket::encrypted, this, [this, userId] { m_socket.write(loginBytes(userId)); });
        connect(&m_socket, &QSslSocket::readyRead, this, [this] {
            m_buffer += m_socket.readAll();
            bool isLoggedIn = false;
            for (const NetworkMessageType type : takeFrameTypes(&m_buffer, &isLoggedIn)) {
                if (type == NetworkMessageType::LoginResponse && m_answered)
                    std::exchange(m_answered, nullptr)(isLoggedIn);
                else if (onFrame)
                    onFrame(type);
            }
        });
        connect(&m_socket, &QSslSocket::errorOccurred, this, [this] {
            if (m_answered)
                std::exchange(m_answered, nullptr)(false);
        });
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

    void send(const client_server_protocol::NetworkMessage &message) { m_socket.write(frameOf(message)); }

    std::function<void(NetworkMessageType)> onFrame;

private:
    QSslSocket m_socket {this};
    QByteArray m_buffer;
    std::function<void(bool)> m_answered;
};

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    BenchmarkClientArguments arguments;
    if (!arguments.parse(argv[0], {"scale"}, {}))
        return 2;
    const quint16 port = arguments.port;
    printLine("armed");
    printLine("listen " + number(waitUntilListening(port)));

    KeptLogin admin(port, 1, [](bool isOk) {
        printLine("answer " + number(isOk ? 1 : 0) + ' ' + number(benchmark_support::nowNs()));
    });

    QThread pingerThread;
    std::unique_ptr<LoginBenchmarkPinger> pinger = startPingerOn(&pingerThread);
    QMetaObject::invokeMethod(pinger.get(), [&] {
        pinger->start(port, 2, tlsConfiguration(), QHostAddress(), [](bool isLoggedIn) {
            if (!isLoggedIn)
                onMainThread([] { printLine("failed pinger login"); });
        });
    });

    std::unique_ptr<KeptLogin> afterClear;
    qint64 clearedNs = 0;
    admin.onFrame = [&](NetworkMessageType type) {
        if (type != NetworkMessageType::ClearStorageCacheResponse)
            return;
        clearedNs = benchmark_support::nowNs();
        afterClear = std::make_unique<KeptLogin>(port, 3, [&](bool isOk) {
            printLine("cleared " + number(isOk ? 1 : 0) + ' ' + number(clearedNs) + ' '
                + number(benchmark_support::nowNs()));
        });
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char line[64];
        const ssize_t size = ::read(STDIN_FILENO, line, sizeof line);
        const QByteArray command = size > 0 ? QByteArray(line, int(size)).trimmed() : QByteArray("end");
        if (command == "clear") {
            admin.send(client_server_protocol::ClearStorageCacheRequest(3));
            return;
        }
        input.setEnabled(false);
        const std::vector<qint64> roundTrips = pinger->takeRoundTrips();
        printLine("ping " + number(benchmark_support::percentile(roundTrips, 0.5)) + ' '
            + number(benchmark_support::percentile(roundTrips, 0.99)) + ' '
            + number(benchmark_support::percentile(roundTrips, 1.0)) + ' '
            + number(qint64(roundTrips.size())));
        QCoreApplication::quit();
    });
    const int exitCode = QCoreApplication::exec();
    deleteOnThread(pinger, &pingerThread);
    return exitCode;
}
