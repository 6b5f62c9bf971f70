#pragma once

#include <QList>
#include <QSslCertificate>
#include <QtGlobal>

// How the link to the control server behaves. The defaults are the production values; tests
// shorten the times.
struct SorbelServerControlExecutorSettings
{
    // Pings are sent at this interval from the executor's construction on.
    qint64 pingIntervalMilliseconds = 30000;
    // After a lost connection the next attempt follows after 1 to 5 of these units.
    qint64 reconnectionDelayUnitMilliseconds = 1000;
    // Bytes the socket did not take are offered again after this time.
    qint64 flushRetryMilliseconds = 100;
    // Certificates that the administrator pinned for the control server. A peer presenting
    // one of them is accepted although it is self-signed or issued for another host name;
    // without pinned certificates the control server's certificate must verify in full.
    QList<QSslCertificate> pinnedCertificates;
};
