/*
 * Pairs a certificate with its private key and renders the pair as log text. The null flag records
 * only which constructor ran: the two-argument one clears it without looking at its arguments, so
 * a pair made of null objects still counts as not null.
 */
#include "ssl/SslCertificate.h"

#include "prime/ToStringBuilder.h"

#include <QDateTime>

SslCertificate::SslCertificate()
    : m_certificate(QByteArray(), QSsl::Pem)
{ }

SslCertificate::SslCertificate(const QSslCertificate &certificate, const QSslKey &privateKey)
    : m_isNull(false)
    , m_certificate(certificate)
    , m_privateKey(privateKey)
{ }

QString SslCertificate::toString() const
{
    ToStringBuilder builder(QStringLiteral("SslCertificate"), QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.addHex(
        QStringLiteral("m_certificate.digest()"), m_certificate.digest(QCryptographicHash::Sha256));
    builder.add(
        QStringLiteral("m_certificate.effectiveDate()"), m_certificate.effectiveDate().toString(Qt::ISODate));
    builder.add(
        QStringLiteral("m_certificate.expiryDate()"), m_certificate.expiryDate().toString(Qt::ISODate));
    // Logged as the number of the QSsl::KeyAlgorithm enumerator, so an RSA key shows 1.
    builder.add(QStringLiteral("m_privateKey.algorithm()"),
        QString::number(static_cast<int>(m_privateKey.algorithm())));
    builder.add(QStringLiteral("m_privateKey.length()"), QString::number(m_privateKey.length()));
    return builder.toString();
}
