#include "prime/HostPort.h"

#include "prime/ConvertUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <QHostAddress>
#include <QHostInfo>

#include <algorithm>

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
    QString host = m_host.trimmed();
    const bool isBracketed = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'));
    if (isBracketed) {
        host = host.mid(1, host.size() - 2);
    }
    QHostAddress literal;
    if (host.contains(QLatin1Char(':'))) {
        // Only an IPv6 address holds a colon.
        if (!literal.setAddress(host) || literal.protocol() != QAbstractSocket::IPv6Protocol) {
            return false;
        }
        *address = literal;
        return true;
    }
    if (isBracketed || host.isEmpty()) {
        return false;
    }
    // Digits and dots are an IPv4 address, written whole: the short forms that the system's
    // parser also takes ("10.1", "167772161") are more often a slip than meant.
    const bool isNumeric = std::all_of(host.cbegin(), host.cend(),
        [](QChar c) { return c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')); });
    if (isNumeric) {
        if (host.count(QLatin1Char('.')) != 3 || !literal.setAddress(host)
            || literal.protocol() != QAbstractSocket::IPv4Protocol) {
            return false;
        }
        *address = literal;
        return true;
    }
    if (nameLookup == NameLookup::Forbidden) {
        return false;
    }
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        return false;
    }
    *address = info.addresses().constFirst();
    return true;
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
