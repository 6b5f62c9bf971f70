#include "CommandLineArgs.h"

#include <gtest/gtest.h>

namespace {

CommandLineArgs parse(QStringList arguments)
{
    arguments.prepend(QStringLiteral("sorbel_server"));
    return CommandLineArgs(arguments);
}

} // namespace

TEST(CommandLineArgsTest, DefaultsOfAMinimalCommandLine)
{
    const CommandLineArgs args = parse({"--listen", "127.0.0.1:7777"});
    EXPECT_FALSE(args.m_isCloudMode);
    EXPECT_FALSE(args.m_installService || args.m_uninstallService || args.m_startService);
    EXPECT_EQ(args.m_listenHostPort, HostPort("127.0.0.1", 7777));
    EXPECT_EQ(args.m_storageDir, "./storage");
    EXPECT_TRUE(args.m_sslCertificateFiles.m_isNull);
    EXPECT_FALSE(args.m_createAdmin || args.m_changePassword);
    EXPECT_TRUE(args.m_controlServerHostPort.isNull());
    EXPECT_EQ(args.m_idleTimeoutInSec, 0);
    EXPECT_EQ(args.m_webApiSessionTimeoutInSec, 1800);
    EXPECT_EQ(args.m_mobileSessionTimeoutInSec, 604800);
    EXPECT_TRUE(args.m_testDataFillerConfigFilePath.isEmpty());
    EXPECT_TRUE(args.m_webRootDir.isEmpty());
    EXPECT_TRUE(args.m_logDir.isEmpty());
}

TEST(CommandLineArgsTest, ValuesWithOneOrTwoDashesAndAfterAnEqualsSign)
{
    const CommandLineArgs args = parse({"-listen=0.0.0.0:55443", "-storage-dir", "/srv/storage",
        "--ssl-certificate=cert.pem", "-ssl-private-key", "key.pem", "--ssl-private-key-password", "secret",
        "--web-api-session-timeout", "-5", "-mobile-session-timeout=60", "--test-data-filler-config",
        "fill.json", "--web-root-dir", "web", "-log-dir", "logs"});
    EXPECT_EQ(args.m_listenHostPort, HostPort("0.0.0.0", 55443));
    EXPECT_EQ(args.m_storageDir, "/srv/storage");
    EXPECT_EQ(args.m_sslCertificateFiles, SslCertificateFiles("cert.pem", "key.pem", "secret"));
    EXPECT_EQ(args.m_webApiSessionTimeoutInSec, -5);
    EXPECT_EQ(args.m_mobileSessionTimeoutInSec, 60);
    EXPECT_EQ(args.m_testDataFillerConfigFilePath, "fill.json");
    EXPECT_EQ(args.m_webRootDir, "web");
    EXPECT_EQ(args.m_logDir, "logs");
}

TEST(CommandLineArgsTest, PrivateKeyWithoutCertificateIsIgnored)
{
    const CommandLineArgs args = parse(
        {"--listen", "127.0.0.1:1", "--ssl-private-key", "key.pem", "--ssl-private-key-password", "x"});
    EXPECT_TRUE(args.m_sslCertificateFiles.m_isNull);
}

TEST(CommandLineArgsTest, UserNameAndPasswordAreKeptWithoutAnAccountCommand)
{
    const CommandLineArgs args = parse({"--listen", "127.0.0.1:1", "--username", "bob", "--password", "pw"});
    EXPECT_FALSE(args.m_createAdmin);
    EXPECT_FALSE(args.m_changePassword);
    EXPECT_EQ(args.m_userName, "bob");
    EXPECT_EQ(args.m_password, "pw");

    const CommandLineArgs admin
        = parse({"--listen", "127.0.0.1:1", "--create-admin", "--username", "root", "--password", "pw"});
    EXPECT_TRUE(admin.m_createAdmin);
    EXPECT_EQ(admin.m_userName, "root");
}

TEST(CommandLineArgsTest, UninstallAndStartNeedNeitherListenNorStorage)
{
    for (const char *option : {"--uninstall-service", "--start-service"}) {
        const CommandLineArgs args = parse({option});
        EXPECT_TRUE(args.m_listenHostPort.isNull()) << option;
        EXPECT_TRUE(args.m_storageDir.isEmpty()) << option;
    }
    EXPECT_TRUE(parse({"--uninstall-service"}).m_uninstallService);
    EXPECT_TRUE(parse({"-start-service"}).m_startService);

    const CommandLineArgs install = parse({"--install-service", "--listen", "127.0.0.1:1"});
    EXPECT_TRUE(install.m_installService);
    EXPECT_EQ(install.m_storageDir, "./storage");
}

TEST(CommandLineArgsTest, ManagedMode)
{
    const CommandLineArgs args = parse({"--cloud", "--listen", "127.0.0.1:1", "--control-server",
        "10.0.0.1:9000", "--idle-timeout-in-sec", "300", "--cloud"});
    EXPECT_TRUE(args.m_isCloudMode);
    EXPECT_EQ(args.m_controlServerHostPort, HostPort("10.0.0.1", 9000));
    EXPECT_EQ(args.m_idleTimeoutInSec, 300);

    const CommandLineArgs noIdle = parse(
        {"--cloud", "--listen", "127.0.0.1:1", "--control-server", "h:1", "--idle-timeout-in-sec", "0"});
    EXPECT_EQ(noIdle.m_idleTimeoutInSec, 0);

    // Starting the service needs neither the listen address nor the control server.
    const CommandLineArgs start = parse({"--cloud", "--start-service"});
    EXPECT_TRUE(start.m_isCloudMode);
    EXPECT_TRUE(start.m_controlServerHostPort.isNull());
}
