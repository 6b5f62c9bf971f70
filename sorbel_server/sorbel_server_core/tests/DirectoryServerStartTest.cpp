/*
 * Constructs a SorbelServer against a real slapd holding one person and waits until that person is
 * a user of the engine. The directory options are stored before the server exists, so its
 * construction alone has to lead to the pass: no later change of the options could start one.
 */
#include <gtest/gtest.h>

#include "DirectoryTestSupport.h"
#include "Engine.h"
#include "ServerCoreTestSupport.h"
#include "ServerPropertyEngine.h"
#include "SlapdServer.h"
#include "SorbelServer.h"
#include "UserEngine.h"
#include "directory/DirectoryServerSynchronizer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

TEST(DirectoryServerStartTest, TheServerRunsAPassAtStart)
{
    SlapdServer slapd;
    QString error;
    ASSERT_TRUE(slapd.start(slapdPeopleLdif({{"fromserver", "pw"}}), &error)) << error.toStdString();
    test_support::TemporaryFolder folder;
    server_core_test::TestEngine testEngine(folder.filePath(QStringLiteral("storage")));
    Engine *engine = testEngine.engine();
    server_core_test::storeSelfSigned(engine, QStringLiteral("other"));
    engine->serverPropertyEngine()->setDirectoryServerOptions(
        directory_test::syncOptions(slapd.plainPort(), SlapdServer::peopleDn()));

    const SorbelServerConfig config(HostPort(QStringLiteral("127.0.0.1"), 0), SslArgs(), false,
        folder.filePath(QStringLiteral("storage/attachments")), 1800, 604800);
    SorbelServer server(config, engine);
    EXPECT_NE(server.findChild<DirectoryServerSynchronizer *>(), nullptr);
    // The pass needs turns of the event loop to talk to slapd, so the user is polled for, up to
    // ten seconds.
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [engine] { return !engine->userEngine()->userByUserName(QStringLiteral("fromserver")).isNull(); },
        10000));
}
