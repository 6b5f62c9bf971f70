#include "prime/HostPort.h"

#include "prime/ConvertUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <QHostAddress>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isAllAsciiDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), isAsciiDigit);
}

// Printable ASCII without the blank: all an address or a host name is written in.
bool isVisibleAscii(QStringView text)
{
    return std::all_of(
        text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

// The interface a scope names: its name, or its index in decimal without sign or leading zero.
bool isKnownInterface(const QString &scope)
{
    if (!isVisibleAscii(scope)) {
        return false;
    }
    if (isAllAsciiDigits(scope)) {
        if (scope.startsWith(QLatin1Char('0')) || scope.size() > 10) {
            return false;
        }
        const qulonglong index = scope.toULongLong();
        char name[IF_NAMESIZE] = {};
        return index <= std::numeric_limits<uint>::max() && ::if_indextoname(uint(index), name) != nullptr;
    }
    return scope.size() < IF_NAMESIZE && ::if_nametoindex(scope.toLatin1().constData()) != 0;
}

// Whether an IPv6 address is an IPv4 address mapped into IPv6 (::ffff:a.b.c.d).
bool isIpv4Mapped(const Q_IPV6ADDR &bytes)
{
    static constexpr quint8 prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::equal(std::begin(prefix), std::end(prefix), bytes.c);
}

bool isIpv4Mapped(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv6Protocol && isIpv4Mapped(address.toIPv6Address());
}

// An IPv6 address as inet_pton reads it (Qt's own parser takes more: "::+1", "::0x1"), with a
// scope only on a link-local address and only of an interface the system knows.
HostPort::Error readIpv6(const QString &text, QHostAddress *address)
{
    const qsizetype percent = text.indexOf(QLatin1Char('%'));
    const QByteArray literal = (percent < 0 ? text : text.left(percent)).toLatin1();
    Q_IPV6ADDR bytes;
    if (!isVisibleAscii(text) || ::inet_pton(AF_INET6, literal.constData(), bytes.c) != 1) {
        return HostPort::Error::NotAnAddressOrName;
    }
    if (isIpv4Mapped(bytes)) {
        return HostPort::Error::Ipv4Mapped;
    }
    QHostAddress parsed(bytes);
    if (percent >= 0) {
        const QString scope = text.mid(percent + 1);
        if (scope.isEmpty() || !parsed.isLinkLocal() || !isKnownInterface(scope)) {
            return HostPort::Error::Scope;
        }
        parsed.setScopeId(scope);
    }
    *address = parsed;
    return HostPort::Error::None;
}

// An IPv4 address in its standard form: four decimal numbers without leading zeros.
bool readIpv4(const QString &text, QHostAddress *address)
{
    in_addr bytes {};
    if (!isVisibleAscii(text) || ::inet_pton(AF_INET, text.toLatin1().constData(), &bytes) != 1) {
        return false;
    }
    *address = QHostAddress(ntohl(bytes.s_addr));
    return true;
}

// 0.0.0.0 or ::, whichever way it is written (::ffff:0.0.0.0 as well).
bool isAnyAddress(const QHostAddress &address)
{
    return address.isEqual(QHostAddress(QHostAddress::AnyIPv4), QHostAddress::ConvertV4MappedToIPv4)
        || address.isEqual(QHostAddress(QHostAddress::AnyIPv6), QHostAddress::StrictConversion);
}

bool fail(HostPort::Error reason, HostPort::Error *error)
{
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

} // namespace

HostPort::HostPort(const QString &host, quint16 port)
    : m_isNull(false)
    , m_host(host)
    , m_port(port)
{ }

HostPort HostPort::fromString(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) {
        return HostPort();
    }
    const QString host = text.left(colon).trimmed();
    if (host.isEmpty()) {
        return HostPort();
    }
    quint16 port = 0;
    if (!ConvertUtil::toUInt16(text.mid(colon + 1).trimmed(), &port, 10)) {
        return HostPort();
    }
    return HostPort(host, port);
}

HostPort HostPort::fromStrictString(const QString &text, Error *error)
{
    if (error != nullptr) {
        *error = Error::None;
    }
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    const bool isPrintable
        = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint() && !c.isSpace(); });
    if (colon <= 0 || !isPrintable) {
        fail(Error::Format, error);
        return HostPort();
    }
    // Decimal digits as they are written: no sign, no leading zero, no digits of other
    // scripts, nothing that a reader of numbers would skip.
    const QStringView portText = QStringView(text).mid(colon + 1);
    const bool isPort = isAllAsciiDigits(portText) && portText.size() <= 5
        && (portText.size() == 1 || portText.front() != QLatin1Char('0')) && portText.toUInt() <= 65535;
    if (!isPort) {
        fail(Error::Port, error);
        return HostPort();
    }
    return HostPort(text.left(colon), quint16(portText.toUInt()));
}

bool HostPort::isValid() const
{
    return !m_isNull && !m_host.trimmed().isEmpty() && m_port != 0;
}

bool HostPort::toHostAddress(QHostAddress *address, NameLookup nameLookup, Error *error) const
{
    return toHostAddress(address,
        nameLookup == NameLookup::Allowed ? NameResolver(&HostPort::resolveName) : NameResolver(), error);
}

bool HostPort::toHostAddress(QHostAddress *address, const NameResolver &resolver, Error *error) const
{
    if (error != nullptr) {
        *error = Error::None;
    }
    if (m_isNull) {
        return fail(Error::Format, error);
    }
    // The host is taken as it is written: neither an address nor a name holds white space or
    // a control character (the system's parsers would skip some of them, or stop at a NUL).
    const bool isPrintable
        = std::all_of(m_host.cbegin(), m_host.cend(), [](QChar c) { return c.isPrint() && !c.isSpace(); });
    if (!isPrintable) {
        return fail(Error::Format, error);
    }
    QString host = m_host;
    const bool isBracketed = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'));
    if (isBracketed) {
        host = host.mid(1, host.size() - 2);
    }
    QHostAddress literal;
    if (host.contains(QLatin1Char(':'))) {
        // Only an IPv6 address holds a colon.
        const Error ipv6Error = readIpv6(host, &literal);
        if (ipv6Error != Error::None) {
            return fail(ipv6Error, error);
        }
    } else if (isBracketed || host.isEmpty()) {
        return fail(Error::NotAnAddressOrName, error);
    } else if (!readIpv4(host, &literal)) {
        // What any parser would read as a number is never a name: the short and legacy forms
        // ("10.1", "0x7f.1", "0177.0.0.1", "+127.1") are more often a slip than meant, and
        // some of them name the any-address. Only a host name proven so reaches the resolver,
        // which would read a number of its own.
        if (isIpv4InNonStandardForm(host)) {
            return fail(Error::NonStandardNumber, error);
        }
        if (!isHostNameSyntax(host)) {
            return fail(Error::NotAnAddressOrName, error);
        }
        if (!resolver) {
            return fail(Error::NameLookupForbidden, error);
        }
        const QList<QHostAddress> addresses = resolver(host);
        if (addresses.isEmpty()) {
            return fail(Error::NameDoesNotResolve, error);
        }
        // A name among whose addresses is the any-address could bind every interface on
        // another start, whichever address comes first then.
        if (std::any_of(addresses.cbegin(), addresses.cend(), isAnyAddress)) {
            return fail(Error::AnyAddressNotWritten, error);
        }
        if (isIpv4Mapped(addresses.constFirst())) {
            return fail(Error::Ipv4Mapped, error);
        }
        *address = addresses.constFirst();
        return true;
    }
    // Every interface is meant only where it is written so.
    if (isAnyAddress(literal) && host != QLatin1String("0.0.0.0") && host != QLatin1String("::")) {
        return fail(Error::AnyAddressNotWritten, error);
    }
    *address = literal;
    return true;
}

QList<QHostAddress> HostPort::resolveName(const QString &name)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Addresses of a family the host has no address of cannot be bound.
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo *found = nullptr;
    if (::getaddrinfo(name.toLatin1().constData(), nullptr, &hints, &found) != 0) {
        return {};
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> entries(found, &::freeaddrinfo);
    QList<QHostAddress> addresses;
    for (const addrinfo *entry = found; entry != nullptr; entry = entry->ai_next) {
        QHostAddress address;
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in ipv4 {};
            std::memcpy(&ipv4, entry->ai_addr, sizeof ipv4);
            address = QHostAddress(ntohl(ipv4.sin_addr.s_addr));
        } else if (entry->ai_family == AF_INET6 && entry->ai_addrlen >= sizeof(sockaddr_in6)) {
            sockaddr_in6 ipv6 {};
            std::memcpy(&ipv6, entry->ai_addr, sizeof ipv6);
            address = QHostAddress(ipv6.sin6_addr.s6_addr);
            if (ipv6.sin6_scope_id != 0) {
                address.setScopeId(QString::number(ipv6.sin6_scope_id));
            }
        } else {
            continue;
        }
        if (!addresses.contains(address)) {
            addresses.append(address);
        }
    }
    return addresses;
}

bool HostPort::isIpv4InNonStandardForm(const QString &host)
{
    // inet_aton stops at white space and takes the rest for a trailer, Qt's parser skips it:
    // such a text is no number either way. Neither reads digits of other scripts.
    if (host.isEmpty() || !isVisibleAscii(host)) {
        return false;
    }
    const QByteArray text = host.toLatin1();
    in_addr standard {};
    if (::inet_pton(AF_INET, text.constData(), &standard) == 1) {
        return false;
    }
    // inet_aton is what the system's resolver reads a number with; Qt's parser takes more
    // forms ("+127.1", "0b1111111.1", "127.0.0b1").
    in_addr parsed {};
    QHostAddress qtParsed;
    return ::inet_aton(text.constData(), &parsed) != 0
        || (qtParsed.setAddress(host) && qtParsed.protocol() == QAbstractSocket::IPv4Protocol);
}

bool HostPort::isHostNameSyntax(const QString &host)
{
    if (host.isEmpty() || host.size() > 253) {
        return false;
    }
    const QList<QStringView> labels = QStringView(host).split(QLatin1Char('.'));
    const bool areLabels = std::all_of(labels.cbegin(), labels.cend(), [](QStringView label) {
        return !label.isEmpty() && label.size() <= 63 && label.front() != QLatin1Char('-')
            && label.back() != QLatin1Char('-') && std::all_of(label.cbegin(), label.cend(), [](QChar c) {
                   return isAsciiLetter(c) || isAsciiDigit(c) || c == QLatin1Char('-');
               });
    });
    // A name ends in a label that is not all digits: "1.2.3.256" is a number out of range.
    return areLabels && !isAllAsciiDigits(labels.constLast());
}

QString HostPort::toAddressString() const
{
    return m_host + QLatin1Char(':') + QString::number(m_port);
}

QString HostPort::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.addBool("m_isNull", m_isNull);
    builder.add("m_host", m_host);
    builder.add("m_port", QString::number(m_port));
    return builder.toString();
}
