#pragma once

#include <QList>
#include <QSslCertificate>

// The certificate authorities that the program carries in its resources, added to the
// process's default TLS configuration for every TLS socket made afterwards.
class CaCertificateLoader
{
public:
    CaCertificateLoader() = delete;

    // Appends the resource certificates to the default configuration's authorities, keeping
    // the first of equal certificates; calling it again adds nothing.
    static void loadExtraCaCertificates();

    // The certificates of the embedded root bundle and host chains, read as PEM and as DER.
    static QList<QSslCertificate> createCaCertificatesFromAppResources();
};
