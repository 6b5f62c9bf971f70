#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QNetworkProxyFactory>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>

namespace {

qsizetype threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// The threads that Qt waited for as the application went (the global thread pool's among
// them) may still be running their own clean-up, which frees what Qt keeps for each thread.
// QtCore gives up the means of that clean-up as the process exits, so a thread still in it
// then loses that data, and LeakSanitizer reports it. The process waits until the number of
// its threads has stopped falling: a thread leaves the system's list only once it is done.
void awaitThreadsEnding()
{
    constexpr int steadyMilliseconds = 100;
    const QDeadlineTimer limit(2000);
    qsizetype count = threadCount();
    QDeadlineTimer steady(steadyMilliseconds);
    while (count > 1 && !steady.hasExpired() && !limit.hasExpired()) {
        QThread::msleep(1);
        const qsizetype now = threadCount();
        if (now != count) {
            count = now;
            steady.setRemainingTime(steadyMilliseconds);
        }
    }
}

} // namespace

// Every test executable runs its tests inside a QCoreApplication, so that event loops,
// timers and queued connections work as they do in the server.
int main(int argc, char **argv)
{
    // Test clients write into connections that the server under test closes on purpose
    // (refused peers, hostile streams). Such a write must fail with EPIPE, as it does for the
    // server's own sockets, instead of ending the whole test program.
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QCoreApplication application(argc, argv);
        // Tests reach their servers and peers on loopback, whatever proxy the host names.
        // Without the lookup of the host's settings, no thread of Qt's own is left to end at
        // exit.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        result = RUN_ALL_TESTS();
    }
    awaitThreadsEnding();
    return result;
}
