/*
 * Sends state lines to systemd over an unconnected datagram socket. open checks and stores the
 * address, send builds the socket address from it for each datagram, and the destructor closes the
 * descriptor. send relies on the size check in open and makes none of its own.
 */
#include "windows/SystemdNotifier.h"

#include "exceptions/SystemErrorUtil.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char notifySocketVariable[] = "NOTIFY_SOCKET";

} // namespace

SystemdNotifier::~SystemdNotifier()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool SystemdNotifier::isAvailable()
{
    return !qEnvironmentVariableIsEmpty(notifySocketVariable);
}

bool SystemdNotifier::open(QString *errorText)
{
    const QByteArray address = qgetenv(notifySocketVariable);
    if (address.isEmpty()) {
        *errorText = QStringLiteral("The service manager's notification socket is not set.");
        return false;
    }
    // The strict limit leaves at least one zero byte after the address in send's cleared
    // structure.
    if ((address.at(0) != '/' && address.at(0) != '@')
        || std::size_t(address.size()) >= sizeof(sockaddr_un::sun_path)) {
        *errorText = QStringLiteral("The service manager's notification socket is malformed.");
        return false;
    }
    const int descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        *errorText = SystemErrorUtil::toText(errno);
        return false;
    }
    // The old socket is closed only now, so a failed call leaves an earlier one usable.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = descriptor;
    m_address = address;
    return true;
}

bool SystemdNotifier::send(const QByteArray &state) const
{
    if (m_descriptor < 0)
        return false;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_address.constData(), std::size_t(m_address.size()));
    // "@run" becomes a zero byte and "run", four bytes that the length below counts without a
    // terminator.
    if (address.sun_path[0] == '@')
        address.sun_path[0] = '\0';
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(m_address.size()));
    const ssize_t sent = ::sendto(m_descriptor, state.constData(), std::size_t(state.size()), MSG_NOSIGNAL,
        reinterpret_cast<const sockaddr *>(&address), length);
    return sent == state.size();
}
