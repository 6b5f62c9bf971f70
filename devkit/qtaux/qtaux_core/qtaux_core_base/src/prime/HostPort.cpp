#include "prime/HostPort.h"

#include "prime/ConvertUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <QHostAddress>
#include <QHostInfo>

#include <algorithm>

#include <arpa/inet.h>
#include <net/if.h>

namespace {

// The interface a scope names: its name or its index in decimal.
bool isKnownInterface(const QString &scope)
{
    bool isIndex = false;
    const uint index = scope.toUInt(&isIndex, 10);
    if (isIndex) {
        char name[IF_NAMESIZE] = {};
        return !scope.startsWith(QLatin1Char('0')) && ::if_indextoname(index, name) != nullptr;
    }
    return ::if_nametoindex(scope.toLocal8Bit().constData()) != 0;
}

// An IPv6 address as inet_pton reads it, with a scope only on a link-local address and only
// of an interface the system knows.
bool readIpv6(const QString &text, QHostAddress *address)
{
    const qsizetype percent = text.indexOf(QLatin1Char('%'));
    const QByteArray literal = (percent < 0 ? text : text.left(percent)).toLatin1();
    Q_IPV6ADDR bytes;
    if (::inet_pton(AF_INET6, literal.constData(), bytes.c) != 1) {
        return false;
    }
    QHostAddress parsed(bytes);
    if (percent >= 0) {
        const QString scope = text.mid(percent + 1);
        if (scope.isEmpty() || !parsed.isLinkLocal() || !isKnownInterface(scope)) {
            return false;
        }
        parsed.setScopeId(scope);
    }
    *address = parsed;
    return true;
}

// An IPv4 address in its standard form: four decimal numbers without leading zeros.
bool readIpv4(const QString &text, QHostAddress *address)
{
    in_addr bytes {};
    if (::inet_pton(AF_INET, text.toLatin1().constData(), &bytes) != 1) {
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

bool HostPort::isValid() const
{
    return !m_isNull && !m_host.trimmed().isEmpty() && m_port != 0;
}

bool HostPort::toHostAddress(QHostAddress *address, NameLookup nameLookup) const
{
    if (m_isNull) {
        return false;
    }
    // The host is taken as it is written: neither an address nor a name holds white space or
    // a control character (the system's parsers would skip some of them, or stop at a NUL).
    const bool isPrintable
        = std::all_of(m_host.cbegin(), m_host.cend(), [](QChar c) { return c.isPrint() && !c.isSpace(); });
    if (!isPrintable) {
        return false;
    }
    QString host = m_host;
    const bool isBracketed = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'));
    if (isBracketed) {
        host = host.mid(1, host.size() - 2);
    }
    QHostAddress literal;
    if (host.contains(QLatin1Char(':'))) {
        // Only an IPv6 address holds a colon.
        if (!readIpv6(host, &literal)) {
            return false;
        }
    } else if (isBracketed || host.isEmpty()) {
        return false;
    } else if (!readIpv4(host, &literal)) {
        // Digits and dots are never a name, nor is what the resolver would read as a number:
        // the short and legacy forms ("10.1", "0x7f.1", "0177.0.0.1") are more often a slip
        // than meant, and some of them name the any-address.
        const bool isDigitsAndDots = std::all_of(host.cbegin(), host.cend(), [](QChar c) {
            return c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        });
        if (isDigitsAndDots || isIpv4InNonStandardForm(host) || nameLookup == NameLookup::Forbidden) {
            return false;
        }
        const QHostInfo info = QHostInfo::fromName(host);
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()
            || isAnyAddress(info.addresses().constFirst())) {
            return false;
        }
        *address = info.addresses().constFirst();
        return true;
    }
    // Every interface is meant only where it is written so.
    if (isAnyAddress(literal) && host != QLatin1String("0.0.0.0") && host != QLatin1String("::")) {
        return false;
    }
    *address = literal;
    return true;
}

bool HostPort::isIpv4InNonStandardForm(const QString &host)
{
    const QByteArray text = host.toLatin1();
    in_addr standard {};
    in_addr parsed {};
    // inet_aton stops at white space and takes the rest for a trailer: such a text is no
    // number either way.
    const bool isWhole = std::none_of(
        text.cbegin(), text.cend(), [](char c) { return uchar(c) <= ' ' || uchar(c) >= 0x7f; });
    return isWhole && ::inet_aton(text.constData(), &parsed) != 0
        && ::inet_pton(AF_INET, text.constData(), &standard) != 1;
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
