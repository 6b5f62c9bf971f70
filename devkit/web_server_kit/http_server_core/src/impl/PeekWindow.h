#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

namespace http_server_core_impl {

// A window of up to 512 KiB peeked from a device. Bytes leave the device only when the
// window is refilled or committed, so whatever follows the part being scanned stays in the
// device for the next reader.
class PeekWindow
{
public:
    static constexpr qint64 Capacity = 524288;

    PeekWindow();

    // Bytes peeked and not yet processed.
    const char *data() const { return m_buffer.constData() + m_consumed; }
    qint64 pending() const { return m_filled - m_consumed; }

    // Marks n pending bytes as processed.
    void consume(qint64 n) { m_consumed += n; }
    // Removes the processed bytes from the device and peeks again from there; false on a
    // device error. Afterwards pending() is what the device holds, up to the capacity.
    bool refill(QIODevice *device);
    // Whether the device holds bytes beyond the window.
    bool deviceHoldsMore(QIODevice *device) const;
    // Removes the processed bytes from the device; false on a device error.
    bool commit(QIODevice *device);

private:
    QByteArray m_buffer;
    qint64 m_filled = 0;
    qint64 m_consumed = 0;
};

} // namespace http_server_core_impl
