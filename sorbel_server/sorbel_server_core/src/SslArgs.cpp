/*
 * Builds the non-null record of the configured TLS files and prints it, handing the password to
 * addSecret rather than add.
 */
#include "SslArgs.h"

#include "prime/ToStringBuilder.h"

// Even three empty arguments give a non-null record, so it never equals a default-constructed one.
SslArgs::SslArgs(const QString &sslCertificatePath, const QString &sslPrivateKeyPath,
    const QByteArray &sslPrivateKeyPassword)
    : m_isNull(false)
    , m_sslCertificatePath(sslCertificatePath)
    , m_sslPrivateKeyPath(sslPrivateKeyPath)
    , m_sslPrivateKeyPassword(sslPrivateKeyPassword)
{ }

QString SslArgs::toString() const
{
    ToStringBuilder builder(QStringLiteral("SslArgs"), QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_sslCertificatePath"), m_sslCertificatePath);
    builder.add(QStringLiteral("m_sslPrivateKeyPath"), m_sslPrivateKeyPath);
    builder.addSecret(QStringLiteral("m_sslPrivateKeyPassword"), m_sslPrivateKeyPassword);
    return builder.toString();
}
