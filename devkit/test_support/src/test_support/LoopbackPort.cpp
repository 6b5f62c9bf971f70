#include "test_support/LoopbackPort.h"

#include <QFile>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

namespace {

// Ports below this are left to the system's services.
constexpr int LowestChosenPort = 10000;

int ephemeralRangeStart()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!range.open(QIODevice::ReadOnly))
        return 32768;
    const QList<QByteArray> bounds = range.readAll().simplified().split(' ');
    bool valid = false;
    const int start = bounds.value(0).toInt(&valid);
    return valid ? start : 32768;
}

bool isFreeOnLoopback(int type, quint16 port)
{
    const int descriptor = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(descriptor);
    return bound;
}

} // namespace

quint16 loopbackPortOutsideEphemeralRange()
{
    const int end = ephemeralRangeStart();
    if (end <= LowestChosenPort + 1)
        return 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(LowestChosenPort, end));
        if (isFreeOnLoopback(SOCK_STREAM, port) && isFreeOnLoopback(SOCK_DGRAM, port))
            return port;
    }
    return 0;
}

} // namespace test_support
