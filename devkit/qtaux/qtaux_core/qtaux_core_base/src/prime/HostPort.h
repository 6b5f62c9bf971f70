#pragma once

#include <QList>
#include <QString>

#include <functional>

class QHostAddress;

// A network endpoint: a host name or address as text (stored unchanged) and a port.
class HostPort
{
public:
    // Why a text names no endpoint, or a host no address (see fromStrictString, toHostAddress).
    enum class Error {
        None,
        // Not HOST:PORT: no ":", an empty host, white space or a control character anywhere.
        Format,
        // The port is not decimal digits without sign or leading zero (0 itself is one), or
        // above 65535.
        Port,
        // Neither an IPv4 nor an IPv6 address nor a host name (letters, digits, hyphens and
        // dots as RFC 1123 has them), or brackets around something else than an IPv6 address.
        NotAnAddressOrName,
        // A number that one of the parsers the server meets (the system's inet_aton and
        // resolver, Qt's address parser) would read as an IPv4 address, not written in the
        // standard form: "127.1", "0x7f.1", "0177.0.0.1", "+127.1", "0b1111111.1".
        NonStandardNumber,
        // An IPv4-mapped IPv6 address ("::ffff:127.0.0.1"): the IPv4 address itself is meant.
        Ipv4Mapped,
        // A scope on an address that is not link-local, or one that is neither the name of an
        // interface the system knows nor its index in decimal without sign or leading zero.
        Scope,
        // A host name, while the caller allows no lookup.
        NameLookupForbidden,
        // A host name that resolves to no address.
        NameDoesNotResolve,
        // The any-address not written as 0.0.0.0, :: or [::]: another spelling of it, or a
        // host name that resolves to it.
        AnyAddressNotWritten,
    };

    // The addresses a host name resolves to, the first the one to take; empty when it
    // resolves to none. The name is never a number (toHostAddress proves it first).
    using NameResolver = std::function<QList<QHostAddress>(const QString &name)>;

    // The null endpoint: empty host, port 0.
    HostPort() = default;
    // Not null; nothing is checked (see isValid).
    HostPort(const QString &host, quint16 port);

    // HOST:PORT split at the last ":", both parts trimmed; the port must be a decimal
    // number up to 65535 (0 is accepted). Anything else gives the null endpoint, silently.
    // An IPv6 address needs brackets: "[::1]:8443" gives the host "[::1]".
    static HostPort fromString(const QString &text);
    // HOST:PORT as an address to listen on is written: split at the last ":" ("::1:8443"
    // gives the host "::1"), nothing trimmed, the port decimal digits without sign or leading
    // zero (0 itself allowed) up to 65535. The null endpoint for anything else, with *error
    // (when given) saying why: Format or Port. The host is read by toHostAddress.
    static HostPort fromStrictString(const QString &text, Error *error = nullptr);

    // Not null, a host that is not blank, and a port other than 0.
    bool isValid() const;

    // The address the host names, for binding or connecting, read strictly so that every
    // parser the server meets agrees on it: an IPv4 address in its standard form (four
    // decimal numbers without leading zeros), an IPv6 address as the system's inet_pton reads
    // it, with or without brackets ("[::1]", "::1"; a scope, "fe80::1%eth0", only on a
    // link-local address and only of an interface the system knows), or, with
    // NameLookup::Allowed, the first address a host name resolves to (getaddrinfo, a lookup
    // that blocks). A host name is letters, digits, hyphens and dots (labels of 1 to 63, no
    // hyphen at either end, at most 253 in all, the last not all digits) that no parser
    // would read as a number; nothing else is ever looked up.
    // False, with *address untouched and *error (when given) saying why, for anything else:
    // white space or a control character anywhere, a number in another form (see
    // isIpv4InNonStandardForm), an IPv4-mapped IPv6 address, a host that does not resolve.
    // The any-address is never taken for anything but itself written as 0.0.0.0, :: or [::]:
    // neither another spelling of it nor a name that resolves to it (among its addresses).
    enum class NameLookup { Forbidden, Allowed };
    bool toHostAddress(QHostAddress *address, NameLookup nameLookup, Error *error = nullptr) const;
    // The same, with host names resolved by the given resolver.
    bool toHostAddress(QHostAddress *address, const NameResolver &resolver, Error *error = nullptr) const;
    // The system's resolver (getaddrinfo), as toHostAddress uses it.
    static QList<QHostAddress> resolveName(const QString &name);

    // Whether the host is a number that one of the parsers the server meets (inet_aton, the
    // system's resolver, Qt's address parser) would read as an IPv4 address though it is not
    // written in the standard form: hexadecimal, octal or binary parts, leading zeros or
    // signs, fewer than four parts ("0x7f.1", "0177.0.0.1", "00.0.0.0", "127.1", "167772161",
    // "+127.1", "0b1111111.1"). Such a host is refused, never looked up. Brackets are not
    // removed.
    static bool isIpv4InNonStandardForm(const QString &host);
    // Whether the text is a host name as RFC 1123 has it (see toHostAddress); it may still be
    // a number (see isIpv4InNonStandardForm).
    static bool isHostNameSyntax(const QString &host);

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
