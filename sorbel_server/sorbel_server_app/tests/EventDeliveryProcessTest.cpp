#include "ServerProcess.h"
#include "test_support/TemporaryFolder.h"

#include <QFileInfo>

#include <gtest/gtest.h>

// The application's event delivery keeps the server alive after a data-layer exception:
// the exception is logged and the event loop runs on.
TEST(EventDeliveryProcessTest, DataLayerExceptionIsLoggedAndTheLoopRunsOn)
{
    test_support::TemporaryFolder folder;
    ServerProcess probe(folder.path(), ServerProcess::eventProbeProgramPath());
    probe.environment().insert("SORBEL_EVENT_PROBE_THROW", "data-layer");
    ASSERT_TRUE(probe.run(QStringList {"--listen", "127.0.0.1:0", "--storage-dir", folder.filePath("storage")}
        + ServerProcess::certificateArguments(folder)));
    EXPECT_FALSE(probe.crashed());
    EXPECT_EQ(probe.exitCode(), 3) << probe.allOutput().toStdString();
    EXPECT_TRUE(probe.standardError().contains(" CRITICAL SorbelServerApp::notify:"))
        << probe.standardError().toStdString();
    EXPECT_TRUE(probe.standardError().contains(
        " - \"DataLayerException at ThrowingEventReceiver::event:1 - probe failure\"\r\n"));
    EXPECT_TRUE(probe.standardOutput().contains(" - The event loop ran on.\r\n"));
}

// Any other exception ends the event loop; it is logged through the logger while the
// application still exists, and the process ends with 1.
TEST(EventDeliveryProcessTest, OtherExceptionEndsTheLoopLoggedAndWithOne)
{
    test_support::TemporaryFolder folder;
    ServerProcess probe(folder.path(), ServerProcess::eventProbeProgramPath());
    probe.environment().insert("SORBEL_EVENT_PROBE_THROW", "runtime");
    ASSERT_TRUE(probe.run(QStringList {"--listen", "127.0.0.1:0", "--storage-dir", folder.filePath("storage"),
                              "--log-dir", folder.filePath("logs")}
        + ServerProcess::certificateArguments(folder)));
    EXPECT_FALSE(probe.crashed());
    EXPECT_EQ(probe.exitCode(), 1) << probe.allOutput().toStdString();
    EXPECT_TRUE(probe.standardError().contains(" CRITICAL ExecutionMonitor::execute:"))
        << probe.standardError().toStdString();
    EXPECT_TRUE(
        probe.standardError().contains(" - std::exception: probe failure outside the data layer\r\n"));
    EXPECT_FALSE(probe.standardOutput().contains("The event loop ran on."));
    // The storage was closed in order: the lock is gone.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("storage/sorbel_server_database_v9.db.lock")));
}
