#pragma once

#include <QString>

class QHostAddress;

// A network endpoint: a host name or address as text (stored unchanged) and a port.
class HostPort
{
public:
    // The null endpoint: empty host, port 0.
    HostPort() = default;
    // Not null; nothing is checked (see isValid).
    HostPort(const QString &host, quint16 port);

    // HOST:PORT split at the last ":", both parts trimmed; the port must be a decimal
    // number up to 65535 (0 is accepted). Anything else gives the null endpoint, silently.
    // An IPv6 address needs brackets: "[::1]:8443" gives the host "[::1]".
    static HostPort fromString(const QString &text);

    // Not null, a host that is not blank, and a port other than 0.
    bool isValid() const;

    // The address the host names, for binding or connecting: an IPv4 address in its standard
    // form (four decimal numbers without leading zeros), an IPv6 address as the system's
    // inet_pton reads it, with or without brackets ("[::1]", "::1"; a scope, "fe80::1%eth0",
    // only on a link-local address and only of an interface the system knows), or, with
    // NameLookup::Allowed, the first address a host name resolves to (a lookup that blocks).
    // False, with *address untouched, for anything else: white space or a control character
    // anywhere, a number in another form (see isIpv4InNonStandardForm), a host that does not
    // resolve. The any-address is never taken for anything but itself written as 0.0.0.0, ::
    // or [::]: neither another spelling of it nor a name that resolves to it.
    enum class NameLookup { Forbidden, Allowed };
    bool toHostAddress(QHostAddress *address, NameLookup nameLookup) const;
    // Whether the host is a number that the system's resolver would read as an IPv4 address
    // though it is not written in the standard form: hexadecimal or octal parts, leading zeros,
    // fewer than four parts ("0x7f.1", "0177.0.0.1", "00.0.0.0", "127.1", "167772161").
    // Such a host is refused, never looked up. Brackets are not removed.
    static bool isIpv4InNonStandardForm(const QString &host);

    // host + ":" + port, the form fromString reads.
    QString toAddressString() const;
    QString toString() const;

    bool isNull() const { return m_isNull; }
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }

    friend bool operator==(const HostPort &, const HostPort &) = default;

private:
    bool m_isNull = true;
    QString m_host;
    quint16 m_port = 0;
};
