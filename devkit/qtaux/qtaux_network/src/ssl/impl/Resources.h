#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace qtaux_network_impl {

// The certificate files embedded in the program under ":/qtaux_network_impl/": the root
// certificate-authority bundle, then the fixed chains of the hosts that outgoing links must
// trust (those the build was given), each read once on first use and kept until exit.
class Resources
{
public:
    static const Resources &instance();

    // Reads ":/qtaux_network_impl/" + name; false, with a Critical line, when it cannot.
    static bool load(const QString &name, QByteArray *out);

    // The root bundle first, then the host chains in name order.
    const QList<QByteArray> &contents() const { return m_contents; }

    static constexpr const char *RootCaCertificatesName = "root_ca_certificates.pem";
    // Folder (below the prefix) of the host chains.
    static constexpr const char *HostChainsFolderName = "host_chains";

private:
    Resources();

    QList<QByteArray> m_contents;
};

} // namespace qtaux_network_impl
