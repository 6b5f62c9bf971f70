// The server process of the organisation-scale benchmark: the server program (the same
// application object, arguments and event loop) with a sampler of its main thread's turns
// (a 1 ms timer, see LoopStallSampler). Besides the server's own output it prints, with
// nanoseconds of the steady clock:
//   scale-constructed NS                      the application has been built (the listener
//                                             listens from within the build)
//   scale-restored COUNT NS TURN_MS CPU_US RSS_KIB   the restore has ended: the sessions that
//                                             came back, the longest turn since the build (wall
//                                             time, and the thread's CPU time in it) and the
//                                             resident memory
// and on "turns" (standard input) the longest turn since the last report:
//   scale-turns TURN_MS CPU_US RSS_KIB
// SIGTERM stops it as it stops the server program.

#include "BenchmarkSupport.h"
#include "BenchmarkTimes.h"
#include "ExecutionMonitor.h"
#include "LoopStallSampler.h"
#include "OpenFileLimit.h"
#include "SorbelServerApp.h"
#include "session_info/UserSessionPreserver.h"

#include <QSocketNotifier>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

void printReport(const QByteArray &line)
{
    std::fputs(("scale-" + line + '\n').constData(), stdout);
    std::fflush(stdout);
}

QByteArray turnFigures(const benchmark_support::LoopStallSampler &sampler)
{
    return QByteArray::number(sampler.longestStallMs()) + ' '
        + QByteArray::number(qint64(sampler.longestCpuTurnMs() * 1000)) + ' '
        + QByteArray::number(qint64(benchmark_support::residentMiBNow() * 1024));
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    OpenFileLimit::raiseToHardLimit();
    int result = 0;
    if (ExecutionMonitor::execute([&] {
            SorbelServerApp application(argc, argv);
            auto sampler = std::make_unique<benchmark_support::LoopStallSampler>();
            sampler->start();
            printReport("constructed " + QByteArray::number(benchmark_support::nowNs()));
            if (auto *preserver = application.findChild<UserSessionPreserver *>()) {
                QObject::connect(
                    preserver, &UserSessionPreserver::restoreFinished, &application, [&](int count) {
                        printReport("restored " + QByteArray::number(count) + ' '
                            + QByteArray::number(benchmark_support::nowNs()) + ' ' + turnFigures(*sampler));
                        sampler = std::make_unique<benchmark_support::LoopStallSampler>();
                        sampler->start();
                    });
            }
            QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
            QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
                char line[64];
                if (::read(STDIN_FILENO, line, sizeof line) <= 0) {
                    input.setEnabled(false);
                    return;
                }
                printReport("turns " + turnFigures(*sampler));
                sampler = std::make_unique<benchmark_support::LoopStallSampler>();
                sampler->start();
            });
            result = SorbelServerApp::execGuarded();
        })
        != 0)
        result = 1;
    return result;
}
