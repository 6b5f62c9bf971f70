/*
 * Converts a certificate and its private key between an object and a byte form of two ByteArrays,
 * certificate first. The null object is written as empty bytes, which is how it is recognised
 * again on reading.
 */
#include "SelfSignedSslCertificateOptions.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

SelfSignedSslCertificateOptions::SelfSignedSslCertificateOptions() = default;

SelfSignedSslCertificateOptions::SelfSignedSslCertificateOptions(
    const QByteArray &caCertificateInPem, const QByteArray &privateKeyInPem)
    : m_isNull(false)
    , m_caCertificateInPem(caCertificateInPem)
    , m_privateKeyInPem(privateKeyInPem)
{ }

SelfSignedSslCertificateOptions SelfSignedSslCertificateOptions::fromByteArray(const QByteArray &data)
{
    // This mirrors toByteArray, so a null object survives a round trip without a log entry.
    if (data.isEmpty()) {
        return SelfSignedSslCertificateOptions();
    }
    ArgReader reader(data);
    const QByteArray caCertificateInPem = reader.readByteArray();
    const QByteArray privateKeyInPem = reader.readByteArray();
    // One check after both reads is enough, because neither value is used before it.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return SelfSignedSslCertificateOptions();
    }
    return SelfSignedSslCertificateOptions(caCertificateInPem, privateKeyInPem);
}

QByteArray SelfSignedSslCertificateOptions::toByteArray() const
{
    if (m_isNull) {
        return QByteArray();
    }
    ArgList args;
    args.appendByteArray(m_caCertificateInPem);
    args.appendByteArray(m_privateKeyInPem);
    return args.toByteArray();
}

QString SelfSignedSslCertificateOptions::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("SelfSignedSslCertificateOptions::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    // ServerProperty::toString embeds this text, so printing the PEM itself here would carry the
    // private key into that text too.
    builder.add(QStringLiteral("m_caCertificateInPem.size()"), QString::number(m_caCertificateInPem.size()));
    builder.add(QStringLiteral("m_privateKeyInPem.size()"), QString::number(m_privateKeyInPem.size()));
    return builder.toString();
}
