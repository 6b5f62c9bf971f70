#include <gtest/gtest.h>

#include "prime/HostPort.h"
#include "test_support/LogCapture.h"

#include <QHostAddress>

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

// The address a host names: IPv4 in its standard form, IPv6 as inet_pton reads it with or
// without brackets, host names only when a lookup is allowed; anything else is no address
// (never the any-address, which comes only when it is written 0.0.0.0, :: or [::]).
TEST(HostPort, HostAddressesAreWhatTheHostNamesOrNone)
{
    struct Case
    {
        const char *host;
        // The address ("loopback": one of the machine's loopback addresses); nullptr: none.
        const char *address;
        HostPort::NameLookup nameLookup;
    };
    const auto forbidden = HostPort::NameLookup::Forbidden;
    const auto allowed = HostPort::NameLookup::Allowed;
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", forbidden},
        {" 10.0.0.5 ", nullptr, allowed},
        {"0.0.0.0", "0.0.0.0", forbidden},
        {"[::1]", "::1", forbidden},
        {"::1", "::1", forbidden},
        {"[::]", "::", forbidden},
        {"::", "::", forbidden},
        {"[2001:db8::5]", "2001:db8::5", forbidden},
        {"::ffff:192.0.2.1", "::ffff:192.0.2.1", forbidden},
        {"localhost", nullptr, forbidden},
        {"localhost", "loopback", allowed},
        {"no-such-host.invalid", nullptr, allowed},
        {"", nullptr, allowed},
        {"[]", nullptr, allowed},
        {"[127.0.0.1]", nullptr, allowed},
        {"[::1", nullptr, allowed},
        {":", nullptr, allowed},
        {"::g", nullptr, allowed},
        {"10.1", nullptr, allowed},
        {"167772161", nullptr, allowed},
        {"1.2.3.256", nullptr, allowed},
        {"no host!", nullptr, allowed},
        // Numbers in the resolver's legacy forms are refused, not looked up (some of them
        // would name the any-address).
        {"0x0", nullptr, allowed},
        {"0x0.0", nullptr, allowed},
        {"0x7f.1", nullptr, allowed},
        {"00.0.0.0", nullptr, allowed},
        {"0177.0.0.1", nullptr, allowed},
        {"010.0.0.1", nullptr, allowed},
        {"127.1", nullptr, allowed},
        // IPv6 as inet_pton reads it: no spaces, a scope only on a link-local address and only
        // of an interface the system knows.
        {"[::%]", nullptr, allowed},
        {"::%", nullptr, allowed},
        {"[:: 1]", nullptr, allowed},
        {"[::1 ]", nullptr, allowed},
        {"::1%lo", nullptr, allowed},
        {"fe80::1%lo", "fe80::1%lo", forbidden},
        {"[fe80::1%lo]", "fe80::1%lo", forbidden},
        {"fe80::1%", nullptr, allowed},
        {"fe80::1%no-such-interface", nullptr, allowed},
        {"::ffff:01.2.3.4", nullptr, allowed},
        // The any-address written otherwise.
        {"0::0", nullptr, allowed},
        {"::0", nullptr, allowed},
        {"0:0:0:0:0:0:0:0", nullptr, allowed},
        {"::ffff:0.0.0.0", nullptr, allowed},
    };
    for (const Case &c : cases) {
        QHostAddress address(QStringLiteral("192.0.2.99"));
        const bool named = HostPort(c.host, 80).toHostAddress(&address, c.nameLookup);
        EXPECT_EQ(named, c.address != nullptr) << c.host;
        if (c.address != nullptr && qstrcmp(c.address, "loopback") == 0) {
            EXPECT_TRUE(address.isLoopback()) << c.host << ": " << address.toString().toStdString();
        } else if (c.address != nullptr) {
            EXPECT_EQ(address.toString(), QHostAddress(QString::fromLatin1(c.address)).toString()) << c.host;
            EXPECT_EQ(address.scopeId(), QHostAddress(QString::fromLatin1(c.address)).scopeId()) << c.host;
        } else {
            EXPECT_EQ(address.toString(), QStringLiteral("192.0.2.99")) << c.host;
        }
    }
    QHostAddress address;
    EXPECT_FALSE(HostPort().toHostAddress(&address, HostPort::NameLookup::Allowed));
}

// What the resolver would read as an IPv4 number though it is not written as one: such a host is
// refused, never looked up. A name that only looks like hexadecimal is a name.
TEST(HostPort, Ipv4NumbersInNonStandardForms)
{
    struct Case
    {
        const char *host;
        bool isNonStandard;
    };
    const Case cases[] = {
        {"0x0", true},
        {"0x0.0", true},
        {"0X7F.1", true},
        {"0xcafe", true},
        {"00.0.0.0", true},
        {"0177.0.0.1", true},
        {"010.0.0.1", true},
        {"127.1", true},
        {"167772161", true},
        {"0", true},
        {"127.0.0.1", false},
        {"0.0.0.0", false},
        {"1.2.3.256", false},
        {"cafe.example", false},
        {"cafe", false},
        {"0xg", false},
        {"localhost", false},
        {"::1", false},
        {"127.0.0.1 x", false},
        {"", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HostPort::isIpv4InNonStandardForm(QString::fromLatin1(c.host)), c.isNonStandard) << c.host;
    }
}
