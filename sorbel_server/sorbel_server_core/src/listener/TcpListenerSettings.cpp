/*
 * Turns the dotted addresses of blocked peers into sorted numbers without duplicates; the
 * constructor fills its two defaults through the same setter.
 */
#include "listener/TcpListenerSettings.h"

#include <QHostAddress>
#include <QString>

#include <algorithm>

TcpListenerSettings::TcpListenerSettings()
{
    // Two addresses of the documentation ranges: they never reach a production server.
    setBlockedAddresses({QStringLiteral("192.0.2.13"), QStringLiteral("198.51.100.27")});
}

void TcpListenerSettings::setBlockedAddresses(const QList<QString> &dottedAddresses)
{
    // Each call replaces the whole list, the constructor's two addresses included.
    blockedIpv4Addresses.clear();
    for (const QString &text : dottedAddresses) {
        bool ok = false;
        const quint32 address = QHostAddress(text).toIPv4Address(&ok);
        if (ok)
            blockedIpv4Addresses.append(address);
    }
    std::sort(blockedIpv4Addresses.begin(), blockedIpv4Addresses.end());
    // std::unique drops only equal neighbours, so the sort must come first.
    blockedIpv4Addresses.erase(
        std::unique(blockedIpv4Addresses.begin(), blockedIpv4Addresses.end()), blockedIpv4Addresses.end());
}
