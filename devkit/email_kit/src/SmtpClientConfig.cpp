/*
 * Holds the server settings and writes them for the log, either as a short "host:port" or in full
 * with the account's details held back. Values are stored as given, without checks.
 */
#include "SmtpClientConfig.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

SmtpClientConfig::SmtpClientConfig() = default;

SmtpClientConfig::SmtpClientConfig(Protocol protocol, const QString &host, quint16 port,
    const QString &userName, const QString &password, bool isUnencryptedConnectionAllowed)
    : m_isNull(false)
    , m_protocol(protocol)
    , m_host(host)
    , m_port(port)
    , m_userName(userName)
    , m_password(password)
    , m_isUnencryptedConnectionAllowed(isUnencryptedConnectionAllowed)
{ }

// Delegates to the full constructor, so the result is not null even with an empty host or port 0.
SmtpClientConfig::SmtpClientConfig(
    const QString &host, quint16 port, const QString &userName, const QString &password)
    : SmtpClientConfig(Smtp, host, port, userName, password, false)
{ }

QString SmtpClientConfig::hostPort() const
{
    // Host "h" with port 25 gives "h:25".
    return m_host + QLatin1Char(':') + QString::number(m_port);
}

QString SmtpClientConfig::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    // Any value other than Smtps is shown as "Smtp".
    builder.add(
        QStringLiteral("m_protocol"), m_protocol == Smtps ? QStringLiteral("Smtps") : QStringLiteral("Smtp"));
    builder.add(QStringLiteral("m_host"), m_host);
    builder.add(QStringLiteral("m_port"), QString::number(m_port));
    // The user name is treated like the password, as both belong to the login.
    builder.addSecret(QStringLiteral("m_userName"), m_userName);
    builder.addSecret(QStringLiteral("m_password"), m_password);
    builder.addBool(QStringLiteral("m_isUnencryptedConnectionAllowed"), m_isUnencryptedConnectionAllowed);
    return builder.toString();
}
