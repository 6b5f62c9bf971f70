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
// on "save" it starts the periodic save of the sessions at once and, when it has ended:
//   scale-saved NS
// and on "expire COUNT" the sessions of the users 1001 to 1000 + COUNT fall due together, as
// sessions whose time-out passed in the same moment do, and once the expiry has ended them all:
//   scale-expired NS
// SIGTERM stops it as it stops the server program.

#include "BenchmarkSupport.h"
#include "BenchmarkTimes.h"
#include "ExecutionMonitor.h"
#include "LoopStallSampler.h"
#include "OpenFileLimit.h"
#include "SorbelServer.h"
#include "SorbelServerApp.h"
#include "session/UserSession.h"
#include "session/UserSessionExpirer.h"
#include "session/UserSessionPool.h"
#include "session_info/UserSessionPreserver.h"
#include "session_info/UserSessionSnapshotSaver.h"

#include <QSocketNotifier>
#include <QTimer>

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

// Prints the line once done() holds, looked at every 10 ms.
void reportWhen(QObject *context, std::function<bool()> done, QByteArray line)
{
    auto *poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, done = std::move(done), line = std::move(line)] {
        if (!done())
            return;
        printReport(line + ' ' + QByteArray::number(benchmark_support::nowNs()));
        poll->deleteLater();
    });
    poll->start(10);
}

// Lets the sessions of the users firstUserId to lastUserId expire now; false when there are none.
bool expireSessionsOf(UserSessionPool *pool, qint64 firstUserId, qint64 lastUserId, qsizetype *expiring)
{
    *expiring = 0;
    for (qint64 userId = firstUserId; userId <= lastUserId; ++userId) {
        for (UserSession *session : pool->userSessionsByUserId(userId)) {
            if (UserSessionExpirer *expirer = session->userSessionExpirer()) {
                expirer->startFrom(0);
                ++*expiring;
            }
        }
    }
    return *expiring > 0;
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
                const ssize_t size = ::read(STDIN_FILENO, line, sizeof line);
                if (size <= 0) {
                    input.setEnabled(false);
                    return;
                }
                const QByteArray command = QByteArray(line, int(size)).trimmed();
                auto *server = application.findChild<SorbelServer *>();
                if (command == "save" && server != nullptr) {
                    auto *saver = server->findChild<UserSessionSnapshotSaver *>();
                    auto *preserver = server->findChild<UserSessionPreserver *>();
                    if (saver == nullptr || preserver == nullptr) {
                        printReport("saved");
                        return;
                    }
                    preserver->saveAllUserSessionSnapshots();
                    reportWhen(
                        &application, [saver] { return !saver->isRunning(); }, "saved");
                    return;
                }
                if (command.startsWith("expire ") && server != nullptr) {
                    UserSessionPool *pool = server->userSessionPool();
                    const qsizetype before = pool->userSessionCount();
                    qsizetype expiring = 0;
                    expireSessionsOf(pool, 1001, 1000 + command.mid(7).toLongLong(), &expiring);
                    reportWhen(
                        &application,
                        [pool, target = before - expiring] { return pool->userSessionCount() <= target; },
                        "expired");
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
