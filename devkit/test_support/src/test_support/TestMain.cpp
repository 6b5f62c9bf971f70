#include "threads/ProcessThreadEnds.h"

#include <QCoreApplication>
#include <QNetworkProxyFactory>

#include <csignal>
#include <gtest/gtest.h>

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
    // The threads Qt waited for as the application went finish their own clean-up first.
    ProcessThreadEnds::awaitEndings();
    return result;
}
