/*
 * Builds the description of a login session and prints it. Printing turns the packed IPv4 address
 * into dotted form, the hash into hex digits and the client type into its number.
 */
#include "UserSessionInfo.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

UserSessionInfo::UserSessionInfo() = default;

UserSessionInfo::UserSessionInfo(const QByteArray &userSessionIdHash, qint64 userSessionCreatedUtcInMillis,
    quint32 clientIpV4Address, const ClientType &clientType)
    : m_isNull(false)
    , m_userSessionIdHash(userSessionIdHash)
    , m_userSessionCreatedUtcInMillis(userSessionCreatedUtcInMillis)
    , m_clientIpV4Address(clientIpV4Address)
    , m_clientType(clientType)
{ }

QString UserSessionInfo::toString() const
{
    // Takes the bytes from the highest to the lowest: 0xC0A80105 gives 0xC0, 0xA8, 0x01 and 0x05,
    // so 192.168.1.5. The address is unsigned, so the shifts bring in zeros, and the mask drops
    // the higher bytes. Each arg() fills the lowest placeholder still left, which makes the order
    // of the calls matter.
    const QString dottedAddress = QStringLiteral("%1.%2.%3.%4")
                                      .arg((m_clientIpV4Address >> 24) & 0xFF)
                                      .arg((m_clientIpV4Address >> 16) & 0xFF)
                                      .arg((m_clientIpV4Address >> 8) & 0xFF)
                                      .arg(m_clientIpV4Address & 0xFF);
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("UserSessionInfo::toString")), QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.addHex(QStringLiteral("m_userSessionIdHash"), m_userSessionIdHash);
    builder.add(
        QStringLiteral("m_userSessionCreatedUtcInMillis"), QString::number(m_userSessionCreatedUtcInMillis));
    builder.add(QStringLiteral("m_clientIpV4Address"), dottedAddress);
    builder.add(QStringLiteral("m_clientType"), QString::number(m_clientType.intValue()));
    return builder.toString();
}
