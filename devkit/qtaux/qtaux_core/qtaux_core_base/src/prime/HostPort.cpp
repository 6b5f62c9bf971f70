#include "prime/HostPort.h"

#include "prime/ConvertUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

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
