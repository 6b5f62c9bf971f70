#include <gtest/gtest.h>

#include "prime/HostPort.h"
#include "test_support/LogCapture.h"

#include <QHostAddress>
#include <QMap>

#include <net/if.h>

// Failures name the reason.
void PrintTo(HostPort::Error error, std::ostream *out)
{
    static const char *const names[] = {"None", "Format", "Port", "NotAnAddressOrName", "NonStandardNumber",
        "Ipv4Mapped", "Scope", "NameLookupForbidden", "NameDoesNotResolve", "AnyAddressNotWritten"};
    const auto index = std::size_t(error);
    *out << (index < std::size(names) ? names[index] : "?");
}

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

// HOST:PORT as an address to listen on: split at the last ":", nothing trimmed, the port decimal
// digits as written (no sign, no leading zero, no digits of other scripts).
TEST(HostPort, StrictStringsSplitAndReadTheirPortAsWritten)
{
    struct Case
    {
        const char *text;
        // Empty: refused.
        const char *host;
        quint16 port;
        HostPort::Error error;
    };
    using Error = HostPort::Error;
    const Case cases[] = {
        {"127.0.0.1:0", "127.0.0.1", 0, Error::None},
        {"127.0.0.1:8443", "127.0.0.1", 8443, Error::None},
        {"h:65535", "h", 65535, Error::None},
        {"[::1]:8443", "[::1]", 8443, Error::None},
        {"::1:8443", "::1", 8443, Error::None},
        {"h:+80", "", 0, Error::Port},
        {"h:080", "", 0, Error::Port},
        {"h:00", "", 0, Error::Port},
        {"h:-0", "", 0, Error::Port},
        {"h:65536", "", 0, Error::Port},
        {"h:99999999999", "", 0, Error::Port},
        {"h:", "", 0, Error::Port},
        {"h:0x50", "", 0, Error::Port},
        {"h:\xef\xbc\x98\xef\xbc\x90", "", 0, Error::Port},
        {"h", "", 0, Error::Format},
        {":80", "", 0, Error::Format},
        {" h:80", "", 0, Error::Format},
        {"h:80 ", "", 0, Error::Format},
        {"h\t:80", "", 0, Error::Format},
    };
    for (const Case &c : cases) {
        HostPort::Error error = HostPort::Error::Format;
        const HostPort hostPort = HostPort::fromStrictString(QString::fromUtf8(c.text), &error);
        EXPECT_EQ(error, c.error) << c.text;
        if (c.error == Error::None) {
            EXPECT_EQ(hostPort, HostPort(QString::fromLatin1(c.host), c.port)) << c.text;
        } else {
            EXPECT_TRUE(hostPort.isNull()) << c.text;
        }
    }
}

// The address a host names: IPv4 in its standard form, IPv6 as inet_pton reads it with or
// without brackets, host names only when a lookup is allowed; anything else is no address
// (never the any-address, which comes only when it is written 0.0.0.0, :: or [::]).
TEST(HostPort, HostAddressesAreWhatTheHostNamesOrNone)
{
    struct Case
    {
        QString host;
        // The address ("loopback": one of the machine's loopback addresses); empty: none.
        QString address;
        HostPort::NameLookup nameLookup;
        HostPort::Error error;
    };
    using Error = HostPort::Error;
    const auto forbidden = HostPort::NameLookup::Forbidden;
    const auto allowed = HostPort::NameLookup::Allowed;
    const uint loopbackIndex = ::if_nametoindex("lo");
    ASSERT_NE(loopbackIndex, 0u) << "this system has no interface lo";
    const QString loopbackScope = QString::number(loopbackIndex);
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", forbidden, Error::None},
        {" 10.0.0.5 ", "", allowed, Error::Format},
        {"0.0.0.0", "0.0.0.0", forbidden, Error::None},
        {"[::1]", "::1", forbidden, Error::None},
        {"::1", "::1", forbidden, Error::None},
        {"[::]", "::", forbidden, Error::None},
        {"::", "::", forbidden, Error::None},
        {"[2001:db8::5]", "2001:db8::5", forbidden, Error::None},
        {"localhost", "", forbidden, Error::NameLookupForbidden},
        {"localhost", "loopback", allowed, Error::None},
        {"no-such-host.invalid", "", allowed, Error::NameDoesNotResolve},
        {"", "", allowed, Error::NotAnAddressOrName},
        {"[]", "", allowed, Error::NotAnAddressOrName},
        {"[127.0.0.1]", "", allowed, Error::NotAnAddressOrName},
        {"[::1", "", allowed, Error::NotAnAddressOrName},
        {":", "", allowed, Error::NotAnAddressOrName},
        {"::g", "", allowed, Error::NotAnAddressOrName},
        {"1.2.3.256", "", allowed, Error::NotAnAddressOrName},
        {"1.2.3.4.5", "", allowed, Error::NotAnAddressOrName},
        {"no host!", "", allowed, Error::Format},
        {"no-host!", "", allowed, Error::NotAnAddressOrName},
        // Numbers that one of the parsers reads in another form are refused, not looked up
        // (some of them would name the any-address): the system's legacy forms ...
        {"0x0", "", allowed, Error::NonStandardNumber},
        {"0x0.0", "", allowed, Error::NonStandardNumber},
        {"0x7f.1", "", allowed, Error::NonStandardNumber},
        {"00.0.0.0", "", allowed, Error::NonStandardNumber},
        {"0177.0.0.1", "", allowed, Error::NonStandardNumber},
        {"010.0.0.1", "", allowed, Error::NonStandardNumber},
        {"127.1", "", allowed, Error::NonStandardNumber},
        {"10.1", "", allowed, Error::NonStandardNumber},
        {"167772161", "", allowed, Error::NonStandardNumber},
        // ... and those only Qt's parser reads (signs, binary parts).
        {"+127.1", "", allowed, Error::NonStandardNumber},
        {"127.+1", "", allowed, Error::NonStandardNumber},
        {"+0177.0.0.1", "", allowed, Error::NonStandardNumber},
        {"+0x7f.1", "", allowed, Error::NonStandardNumber},
        {"0b1111111.1", "", allowed, Error::NonStandardNumber},
        {"127.0.0b1", "", allowed, Error::NonStandardNumber},
        {"+2130706433", "", allowed, Error::NonStandardNumber},
        // Digits of another script are no number and no host name (a lookup that maps names
        // to ASCII first would read 127.0.0.1).
        {QString::fromUtf8("\xef\xbc\x91\xef\xbc\x92\xef\xbc\x97.0.0.1"), "", allowed,
            Error::NotAnAddressOrName},
        // Host names as RFC 1123 has them.
        {"-bad.example", "", allowed, Error::NotAnAddressOrName},
        {"bad-.example", "", allowed, Error::NotAnAddressOrName},
        {"a..example", "", allowed, Error::NotAnAddressOrName},
        {"trailing.example.", "", allowed, Error::NotAnAddressOrName},
        {"under_score.example", "", allowed, Error::NotAnAddressOrName},
        {QString(64, QLatin1Char('a')) + ".example", "", allowed, Error::NotAnAddressOrName},
        {QString(63, QLatin1Char('a')) + ".invalid", "", allowed, Error::NameDoesNotResolve},
        {(QString(63, QLatin1Char('a')) + QLatin1Char('.')).repeated(3) + QString(62, QLatin1Char('a')), "",
            allowed, Error::NotAnAddressOrName},
        {(QString(63, QLatin1Char('a')) + QLatin1Char('.')).repeated(3) + QString(61, QLatin1Char('a')), "",
            allowed, Error::NameDoesNotResolve},
        // IPv6 as inet_pton reads it, where Qt's parser reads more ("::+1" and "::0x1" as ::1):
        // no spaces, a scope only on a link-local address and only of an interface the system
        // knows, by its name or its index in decimal without sign or leading zero.
        {"::+1", "", allowed, Error::NotAnAddressOrName},
        {"[::0x1]", "", allowed, Error::NotAnAddressOrName},
        {"1::+1", "", allowed, Error::NotAnAddressOrName},
        {"::1:2:3:4:5:6:7", "0:1:2:3:4:5:6:7", forbidden, Error::None},
        {"[::%]", "", allowed, Error::Scope},
        {"::%", "", allowed, Error::Scope},
        {"[:: 1]", "", allowed, Error::Format},
        {"[::1 ]", "", allowed, Error::Format},
        {"::1%lo", "", allowed, Error::Scope},
        {"fe80::1%lo", "fe80::1%lo", forbidden, Error::None},
        {"[fe80::1%lo]", "fe80::1%lo", forbidden, Error::None},
        {"fe80::1%" + loopbackScope, "fe80::1%" + loopbackScope, forbidden, Error::None},
        {"fe80::1%+" + loopbackScope, "", allowed, Error::Scope},
        {"fe80::1%0" + loopbackScope, "", allowed, Error::Scope},
        {"fe80::1%", "", allowed, Error::Scope},
        {"fe80::1%no-such-interface", "", allowed, Error::Scope},
        {"::ffff:01.2.3.4", "", allowed, Error::NotAnAddressOrName},
        // IPv4-mapped addresses: the IPv4 address itself is meant.
        {"::ffff:192.0.2.1", "", allowed, Error::Ipv4Mapped},
        {"::ffff:127.0.0.1", "", allowed, Error::Ipv4Mapped},
        {"[::ffff:7f00:1]", "", allowed, Error::Ipv4Mapped},
        {"::FFFF:0:0", "", allowed, Error::Ipv4Mapped},
        // The any-address written otherwise.
        {"0::0", "", allowed, Error::AnyAddressNotWritten},
        {"::0", "", allowed, Error::AnyAddressNotWritten},
        {"0:0:0:0:0:0:0:0", "", allowed, Error::AnyAddressNotWritten},
    };
    for (const Case &c : cases) {
        const std::string text = c.host.toStdString();
        QHostAddress address(QStringLiteral("192.0.2.99"));
        HostPort::Error error = HostPort::Error::Format;
        const bool named = HostPort(c.host, 80).toHostAddress(&address, c.nameLookup, &error);
        EXPECT_EQ(named, !c.address.isEmpty()) << text;
        EXPECT_EQ(error, c.error) << text;
        if (c.address == QLatin1String("loopback")) {
            EXPECT_TRUE(address.isLoopback()) << text << ": " << address.toString().toStdString();
        } else if (!c.address.isEmpty()) {
            EXPECT_EQ(address.toString(), QHostAddress(c.address).toString()) << text;
            EXPECT_EQ(address.scopeId(), QHostAddress(c.address).scopeId()) << text;
        } else {
            EXPECT_EQ(address.toString(), QStringLiteral("192.0.2.99")) << text;
        }
    }
    QHostAddress address;
    HostPort::Error error = HostPort::Error::None;
    EXPECT_FALSE(HostPort().toHostAddress(&address, HostPort::NameLookup::Allowed, &error));
    EXPECT_EQ(error, HostPort::Error::Format);
}

// Only a proven host name reaches the resolver, and what it resolves to is taken only when it is
// an address that could have been written: never the any-address (among any of its addresses)
// nor an IPv4-mapped one.
TEST(HostPort, OnlyHostNamesAreResolvedAndTheirAddressesChecked)
{
    QStringList asked;
    QMap<QString, QList<QHostAddress>> names;
    names.insert("first.example", {QHostAddress("192.0.2.7"), QHostAddress("2001:db8::7")});
    names.insert("any4.example", {QHostAddress(QHostAddress::AnyIPv4)});
    names.insert("any6.example", {QHostAddress(QHostAddress::AnyIPv6)});
    names.insert("any-second.example", {QHostAddress("192.0.2.8"), QHostAddress(QHostAddress::AnyIPv4)});
    names.insert("mapped.example", {QHostAddress("::ffff:127.0.0.1")});
    const HostPort::NameResolver resolver = [&](const QString &name) {
        asked.append(name);
        return names.value(name);
    };
    struct Case
    {
        const char *host;
        // Empty: none.
        const char *address;
        HostPort::Error error;
    };
    using Error = HostPort::Error;
    const Case cases[] = {
        {"first.example", "192.0.2.7", Error::None},
        {"any4.example", "", Error::AnyAddressNotWritten},
        {"any6.example", "", Error::AnyAddressNotWritten},
        {"any-second.example", "", Error::AnyAddressNotWritten},
        {"mapped.example", "", Error::Ipv4Mapped},
        {"unknown.example", "", Error::NameDoesNotResolve},
        // Never asked: numbers of any parser, and what is no host name.
        {"+127.1", "", Error::NonStandardNumber},
        {"127.0.0b1", "", Error::NonStandardNumber},
        {"0x7f.1", "", Error::NonStandardNumber},
        {"bad_name", "", Error::NotAnAddressOrName},
        {"1.2.3.256", "", Error::NotAnAddressOrName},
        {"127.0.0.1", "127.0.0.1", Error::None},
    };
    for (const Case &c : cases) {
        QHostAddress address(QStringLiteral("192.0.2.99"));
        HostPort::Error error = HostPort::Error::Format;
        EXPECT_EQ(HostPort(c.host, 80).toHostAddress(&address, resolver, &error), *c.address != '\0')
            << c.host;
        EXPECT_EQ(error, c.error) << c.host;
        EXPECT_EQ(address.toString(), QString::fromLatin1(*c.address != '\0' ? c.address : "192.0.2.99"))
            << c.host;
    }
    EXPECT_EQ(asked,
        QStringList({"first.example", "any4.example", "any6.example", "any-second.example", "mapped.example",
            "unknown.example"}));
}

// What one of the parsers would read as an IPv4 number though it is not written as one: such a
// host is refused, never looked up. A name that only looks like hexadecimal is a name.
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
        {"+127.1", true},
        {"0b1", true},
        {"+2130706433", true},
        {"127.0.0.1", false},
        {"0.0.0.0", false},
        {"1.2.3.256", false},
        {"cafe.example", false},
        {"cafe", false},
        {"0xg", false},
        {"localhost", false},
        {"::1", false},
        {"::ffff:127.0.0.1", false},
        {"127.0.0.1 x", false},
        {" 127.1", false},
        {"\xef\xbc\x91\xef\xbc\x92\xef\xbc\x97.0.0.1", false},
        {"", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HostPort::isIpv4InNonStandardForm(QString::fromUtf8(c.host)), c.isNonStandard) << c.host;
    }
}
