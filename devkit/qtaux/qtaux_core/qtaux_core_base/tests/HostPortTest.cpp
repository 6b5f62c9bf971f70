#include <gtest/gtest.h>

#include "prime/HostPort.h"
#include "test_support/LogCapture.h"

TEST(HostPort, ParsesAddresses)
{
    struct Case
    {
        const char *text;
        const char *host;
        quint16 port;
    };
    const Case cases[] = {
        {"10.0.0.5:8443", "10.0.0.5", 8443},
        {"  10.0.0.5 : 8443 ", "10.0.0.5", 8443},
        {"example.org:1", "example.org", 1},
        {"Example.ORG:65535", "Example.ORG", 65535},
        {"[::1]:8443", "[::1]", 8443},
        {"::1", ":", 1},
        {"10.0.0.5:0", "10.0.0.5", 0},
    };
    for (const Case &c : cases) {
        const HostPort hostPort = HostPort::fromString(c.text);
        EXPECT_FALSE(hostPort.isNull()) << c.text;
        EXPECT_EQ(hostPort.host(), c.host) << c.text;
        EXPECT_EQ(hostPort.port(), c.port) << c.text;
        EXPECT_EQ(hostPort.isValid(), c.port != 0) << c.text;
    }
}

TEST(HostPort, MalformedAddressesAreNullWithoutLogging)
{
    test_support::LogCapture log;
    for (const char *text :
        {":8443", "  :8443", "10.0.0.5:", "10.0.0.5:65536", "10.0.0.5", "", "host:-1", "host:8x", "[::1]"}) {
        const HostPort hostPort = HostPort::fromString(text);
        EXPECT_TRUE(hostPort.isNull()) << text;
        EXPECT_EQ(hostPort, HostPort()) << text;
    }
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(HostPort, ValidityAndPrintForms)
{
    EXPECT_FALSE(HostPort().isValid());
    EXPECT_FALSE(HostPort(" ", 80).isValid());
    EXPECT_FALSE(HostPort("h", 0).isValid());
    EXPECT_TRUE(HostPort("h", 80).isValid());

    EXPECT_EQ(HostPort().toAddressString(), ":0");
    EXPECT_EQ(HostPort("10.0.0.5", 8443).toAddressString(), "10.0.0.5:8443");
    EXPECT_EQ(HostPort::fromString(HostPort("[::1]", 8443).toAddressString()), HostPort("[::1]", 8443));

    EXPECT_EQ(HostPort("10.0.0.5", 8443).toString(), "HostPort[m_host=10.0.0.5, m_port=8443]");
    EXPECT_EQ(HostPort().toString(), "HostPort[Null]");
}
