#include "ssl/CaCertificateLoader.h"

#include "ssl/impl/Resources.h"

#include <QDebug>
#include <QSet>
#include <QSslConfiguration>

void CaCertificateLoader::loadExtraCaCertificates()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> joined
        = configuration.caCertificates() + createCaCertificatesFromAppResources();

    QList<QSslCertificate> unique;
    unique.reserve(joined.size());
    QSet<QSslCertificate> seen;
    for (const QSslCertificate &certificate : joined) {
        if (seen.contains(certificate))
            continue;
        seen.insert(certificate);
        unique.append(certificate);
    }
    const qsizetype duplicates = joined.size() - unique.size();
    if (duplicates > 0)
        qDebug() << duplicates << "duplicated ca-certificates ignored.";

    configuration.setCaCertificates(unique);
    QSslConfiguration::setDefaultConfiguration(configuration);
    qDebug() << QSslConfiguration::defaultConfiguration().caCertificates().size()
             << "ca-certificates are currently in the default SSL configuration.";
}

namespace {

// The resources are compiled into the program and never change while it runs, so they are
// parsed on the first call only: every later server made in the same process (a test makes
// hundreds) gets the same list without parsing well over a hundred certificates again.
QList<QSslCertificate> caCertificateLoaderParse()
{
    QByteArray all;
    for (const QByteArray &content : qtaux_network_impl::Resources::instance().contents())
        all.append(content);
    QList<QSslCertificate> certificates = QSslCertificate::fromData(all, QSsl::Pem);
    certificates.append(QSslCertificate::fromData(all, QSsl::Der));
    return certificates;
}

} // namespace

QList<QSslCertificate> CaCertificateLoader::createCaCertificatesFromAppResources()
{
    static const QList<QSslCertificate> parsed = caCertificateLoaderParse();
    const QList<QSslCertificate> certificates = parsed;
    if (!certificates.isEmpty())
        qDebug() << certificates.size() << "created from app resources.";
    else
        qCritical()
            << "No ca-certificates created from app resources. SSL connections may not work properly.";
    return certificates;
}
