/*
 * Produces a server certificate with its key, either from two PEM files or newly generated, and
 * leaves the cryptography to SslCertificateBuilder. Both public methods clear the caller's error
 * list, return at once on success, and otherwise gather error texts and return the null object.
 * The file route checks and reads both files before the builder sees any data.
 */
#include "ssl/SslCertificateFactory.h"

#include "misc/FileUtil.h"
#include "ssl/impl/SslCertificateBuilder.h"

#include <QDebug>
#include <QFileInfo>
#include <QHostAddress>
#include <QSysInfo>

namespace {

void sslCertificateFactoryFail(const QString &text, QList<QString> *errors)
{
    qCritical().noquote() << text;
    if (errors != nullptr)
        errors->append(text);
}

// Unlike sslCertificateFactoryFail, this does not log: the texts reach only the caller's list.
void sslCertificateFactoryAppend(const QList<QString> &items, QList<QString> *errors)
{
    if (errors != nullptr)
        errors->append(items);
}

SslCertificate sslCertificateFactoryCreateFromPem(const QByteArray &certificatePem,
    const QByteArray &privateKeyPem, const QByteArray &privateKeyPassword, QList<QString> *errors)
{
    qtaux_network_impl::SslCertificateBuilder builder;
    QString errorText;
    SslCertificate result;
    if (builder.loadFromPem(certificatePem, privateKeyPem, privateKeyPassword, &errorText)
        && builder.toSslCertificate(&result))
        return result;
    // The builder's own text goes first, then the library's errors. The generic entry is added
    // only when both are empty, so a failure still leaves something in the list.
    if (!errorText.isEmpty())
        sslCertificateFactoryFail(errorText, errors);
    const QList<QString> libraryErrors = qtaux_network_impl::SslCertificateBuilder::takeLibraryErrors();
    sslCertificateFactoryAppend(libraryErrors, errors);
    if (errorText.isEmpty() && libraryErrors.isEmpty())
        sslCertificateFactoryAppend(
            {QStringLiteral("No SSL Certificate or SSL Private Key in the PEM data")}, errors);
    return SslCertificate();
}

// A directory gives false just like a missing path, so both are reported as not found.
bool sslCertificateFactoryIsFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

SslCertificate SslCertificateFactory::createFromFile(const QString &certificatePath,
    const QString &privateKeyPath, const QByteArray &privateKeyPassword, QList<QString> *errors)
{
    if (errors != nullptr)
        errors->clear();
    if (!sslCertificateFactoryIsFile(certificatePath)) {
        sslCertificateFactoryFail(
            QStringLiteral("SSL Certificate is not found by path: ") + certificatePath, errors);
        return SslCertificate();
    }
    if (!sslCertificateFactoryIsFile(privateKeyPath)) {
        sslCertificateFactoryFail(
            QStringLiteral("SSL Private Key is not found by path: ") + privateKeyPath, errors);
        return SslCertificate();
    }
    QByteArray certificatePem;
    if (!FileUtil::readAll(certificatePath, &certificatePem)) {
        sslCertificateFactoryFail(
            QStringLiteral("SSL Certificate file read error, path: ") + certificatePath, errors);
        return SslCertificate();
    }
    QByteArray privateKeyPem;
    if (!FileUtil::readAll(privateKeyPath, &privateKeyPem)) {
        sslCertificateFactoryFail(
            QStringLiteral("SSL Private Key file read error, path: ") + privateKeyPath, errors);
        return SslCertificate();
    }
    const SslCertificate result
        = sslCertificateFactoryCreateFromPem(certificatePem, privateKeyPem, privateKeyPassword, errors);
    // Overwrites the key's PEM text in this array once the builder has used it, which is why the
    // result is held in a variable instead of being returned directly.
    privateKeyPem.fill('\0');
    return result;
}

SslCertificate SslCertificateFactory::createSelfSigned(QList<QString> *errors, const QString &listenHost)
{
    if (errors != nullptr)
        errors->clear();
    using qtaux_network_impl::SslCertificateBuilder;
    SslCertificateBuilder::Names names;
    const QString machineName = QSysInfo::machineHostName();
    QString host = listenHost.trimmed();
    // Strips the brackets of an IPv6 literal, as QHostAddress parses "::1" but not "[::1]".
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    const QHostAddress address(host);
    if (!address.isNull()) {
        // An any-address names no host a client could connect to.
        if (address != QHostAddress::AnyIPv4 && address != QHostAddress::AnyIPv6
            && address != QHostAddress::Any)
            names.ipAddresses.append(address.toString());
    } else if (!host.isEmpty()) {
        names.commonName = host;
        names.dnsNames.append(host);
    }
    if (!machineName.isEmpty())
        names.dnsNames.append(machineName);
    // Still empty here when the host was an IP address or not given.
    if (names.commonName.isEmpty())
        names.commonName = machineName.isEmpty() ? QStringLiteral("localhost") : machineName;

    SslCertificateBuilder builder;
    SslCertificate result;
    if (builder.createSelfSigned(SslCertificateBuilder::KeyAlgorithm::Rsa, names)
        && builder.toSslCertificate(&result))
        return result;
    sslCertificateFactoryAppend(qtaux_network_impl::SslCertificateBuilder::takeLibraryErrors(), errors);
    // Keeps a failure from returning an empty list when the library has nothing to report.
    if (errors != nullptr && errors->isEmpty())
        errors->append(QStringLiteral("The TLS library reported no error text"));
    return SslCertificate();
}
