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

    // The address the host names, for binding or connecting: an IPv4 address in dotted
    // decimal, an IPv6 address with or without brackets ("[::1]", "::1"), or, with
    // NameLookup::Allowed, the first address a host name resolves to (a lookup that blocks).
    // False, with *address untouched, for anything else: a host that is no address and does
    // not resolve is never taken for the any-address, which binds only when it is written
    // (0.0.0.0, ::, [::]).
    enum class NameLookup { Forbidden, Allowed };
    bool toHostAddress(QHostAddress *address, NameLookup nameLookup) const;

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
