#include "PeekWindow.h"

#include "HttpContentAbstractReader.h"
#include "ssl/SocketEncryption.h"

#include <QIODevice>

namespace http_server_core_impl {

PeekWindow::PeekWindow()
    : m_buffer(Capacity, Qt::Uninitialized)
{ }

bool PeekWindow::commit(QIODevice *device)
{
    if (m_consumed > 0) {
        // The consumed bytes were peeked, so the device holds them all.
        if (HttpContentAbstractReader::discard(device, m_consumed) != m_consumed) {
            return false;
        }
    }
    m_filled = 0;
    m_consumed = 0;
    return true;
}

bool PeekWindow::refill(QIODevice *device)
{
    if (!commit(device)) {
        return false;
    }
    const qint64 wanted = qMin(Capacity, device->bytesAvailable());
    if (wanted <= 0) {
        return true;
    }
    // Copied straight from the server's own socket: QIODevice::peek would first move the bytes
    // into a buffer of QIODevice's, one more copy of everything an upload sends.
    const qint64 peeked = SocketEncryption::peek(device, m_buffer.data(), wanted);
    if (peeked < 0) {
        return false;
    }
    m_filled = peeked;
    return true;
}

bool PeekWindow::deviceHoldsMore(QIODevice *device) const
{
    return device->bytesAvailable() > m_filled;
}

} // namespace http_server_core_impl
