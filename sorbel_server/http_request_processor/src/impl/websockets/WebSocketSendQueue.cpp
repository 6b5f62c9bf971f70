/*
 * Takes a fresh reading of a TCP socket's unacknowledged output from the kernel and keeps no state
 * between calls; whatever fails on the way returns the default value, with isKnown false.
 */
#include "impl/websockets/WebSocketSendQueue.h"

#include "ssl/TlsServerSocket.h"

#include <QTcpSocket>

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>

namespace http_request_processor_impl {

namespace {

qintptr descriptorOf(const QTcpSocket *socket)
{
    if (socket == nullptr) {
        return -1;
    }
    // The server's own TLS socket keeps its descriptor apart from the base class.
    if (const auto *serverSocket = qobject_cast<const TlsServerSocket *>(socket)) {
        return serverSocket->descriptor();
    }
    return socket->socketDescriptor();
}

} // namespace

WebSocketSendQueue WebSocketSendQueue::ofSocket(const QTcpSocket *socket)
{
    return ofDescriptor(descriptorOf(socket));
}

void WebSocketSendQueue::dropOnClose(const QTcpSocket *socket)
{
    const qintptr descriptor = descriptorOf(socket);
    if (descriptor < 0) {
        return;
    }
    // Linger on with a timeout of zero acts only at close, so it must be set while the descriptor
    // is still open.
    const linger immediately {1, 0};
    ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &immediately, sizeof(immediately));
}

WebSocketSendQueue WebSocketSendQueue::ofDescriptor(qintptr descriptor)
{
    WebSocketSendQueue queue;
    if (descriptor < 0) {
        return queue;
    }
    int unacknowledged = 0;
    if (::ioctl(int(descriptor), SIOCOUTQ, &unacknowledged) != 0) {
        return queue;
    }
    // acknowledgedBytes stays 0 here, whatever the peer has acknowledged before, so it is no
    // progress count to compare.
    if (unacknowledged <= 0) {
        queue.isKnown = true;
        return queue;
    }
    tcp_info info {};
    socklen_t size = sizeof(info);
    // The kernel sets size to what it filled in; an older one may stop before tcpi_bytes_acked,
    // whose 0 would pass for a real count.
    if (::getsockopt(int(descriptor), IPPROTO_TCP, TCP_INFO, &info, &size) != 0
        || size < socklen_t(offsetof(tcp_info, tcpi_bytes_acked) + sizeof(info.tcpi_bytes_acked))) {
        return queue;
    }
    queue.unacknowledgedBytes = unacknowledged;
    queue.acknowledgedBytes = info.tcpi_bytes_acked;
    queue.isKnown = true;
    return queue;
}

} // namespace http_request_processor_impl
