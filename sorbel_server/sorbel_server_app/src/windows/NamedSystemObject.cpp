/*
 * Marks a running process by an abstract local socket name; no one listens on it and no data is
 * sent. Both methods build the same address and try to bind it: hold keeps the bound descriptor,
 * while isHeld closes its own at once and takes a failed bind as the answer.
 */
#include "windows/NamedSystemObject.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace {

// The abstract address of the name: a leading zero byte, then the name, without terminator.
bool abstractAddress(const QByteArray &name, sockaddr_un *address, socklen_t *length)
{
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (name.isEmpty() || std::size_t(name.size()) + 1 > sizeof(address->sun_path))
        return false;
    // The length ends with the name's last byte, since a trailing zero would count as part of an
    // abstract name: "abc" gives the offset plus 4.
    std::memcpy(address->sun_path + 1, name.constData(), std::size_t(name.size()));
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(name.size()));
    return true;
}

} // namespace

bool NamedSystemObject::hold(const QByteArray &name)
{
    static const bool held = [&name] {
        sockaddr_un address;
        socklen_t length = 0;
        if (!abstractAddress(name, &address, &length))
            return false;
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0)
            return false;
        if (::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
            ::close(descriptor);
            return false;
        }
        // Kept open until the process ends.
        return true;
    }();
    return held;
}

bool NamedSystemObject::isHeld(const QByteArray &name)
{
    sockaddr_un address;
    socklen_t length = 0;
    if (!abstractAddress(name, &address, &length))
        return false;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    // A successful bind takes the name for a moment, so the descriptor is closed before returning.
    const bool free = ::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), length) == 0;
    ::close(descriptor);
    return !free;
}
