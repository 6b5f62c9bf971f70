// The logged-in client of the session save benchmark, in a process of its own.
//
//   sorbel_session_save_bench_client pinger PORT
//
// "member2" (password "pw2") logs in on a thread of its own: the pinger, which pings the server
// back to back (a 1 ms pause between an answer and the next ping) from then on. After a second
// of pings it prints "armed". Each line "go" on standard input drops the round trips so far;
// each line "report" prints
//   "ping IDLE_P50_NS IDLE_P99_NS IDLE_MAX_NS LOAD_P50_NS LOAD_P99_NS LOAD_MAX_NS LOAD_COUNT"
// with the round trips between the last "go" and the report as the load ones.
//
// It ends when standard input closes.

#include "BenchmarkClientArguments.h"
#include "LoginBenchmarkClient.h"
#include "LoginBenchmarkPinger.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QThread>

#include <unistd.h>

#include <memory>
#include <vector>

using namespace login_bench_client;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    BenchmarkClientArguments arguments;
    if (!arguments.parse(argv[0], {"pinger"}, {}))
        return 2;

    QThread pingerThread;
    std::unique_ptr<LoginBenchmarkPinger> pinger = startPingerOn(&pingerThread);
    std::vector<qint64> idleRoundTrips;
    QMetaObject::invokeMethod(pinger.get(), [&] {
        pinger->start(arguments.port, 2, tlsConfiguration(), QHostAddress(), [&](bool isLoggedIn) {
            onMainThread([&, isLoggedIn] {
                if (!isLoggedIn) {
                    printLine("failed pinger login");
                    return;
                }
                armAfterASecondOfPings(pinger.get(), &idleRoundTrips);
            });
        });
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char chunk[256];
        const ssize_t size = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (size <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending += QByteArray(chunk, int(size));
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "go")
                pinger->takeRoundTrips();
            else if (line == "report")
                printLine(pingLine(idleRoundTrips, pinger->takeRoundTrips()));
        }
    });
    const int exitCode = QCoreApplication::exec();
    deleteOnThread(pinger, &pingerThread);
    return exitCode;
}
