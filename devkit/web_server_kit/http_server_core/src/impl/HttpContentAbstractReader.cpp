/*
 * Takes bytes that a device has already buffered, without waiting for more: either one CR LF line
 * within a size limit, or bytes to throw away. An unfinished line stays in the device, so the
 * caller tries again once more has arrived.
 */
#include "HttpContentAbstractReader.h"

#include <QIODevice>

#include <cstring>

namespace http_server_core_impl {

HttpContentReadResult HttpContentAbstractReader::readLine(
    QIODevice *device, qint64 maxSize, QByteArray *line, bool *complete, qint64 *lineSize)
{
    *complete = false;
    if (device == nullptr || !device->isReadable()) {
        return HttpContentReadResult::Malformed;
    }
    // Ok with `complete` still false means that more bytes are needed.
    if (!device->canReadLine()) {
        // Everything buffered belongs to the unfinished line; with maxSize bytes of it the
        // line end can no longer come within maxSize.
        return device->bytesAvailable() >= maxSize ? HttpContentReadResult::TooLarge
                                                   : HttpContentReadResult::Ok;
    }
    // The extra two bytes let an overlong line show: with maxSize 10, a line of 10 bytes including
    // CR LF passes, one of 11 is TooLarge.
    QByteArray bytes = device->readLine(maxSize + 2);
    // A line cut before its end is longer than what was asked for.
    if (bytes.size() > maxSize || !bytes.endsWith('\n')) {
        return HttpContentReadResult::TooLarge;
    }
    if (bytes.size() < 2 || !bytes.endsWith("\r\n")) {
        return HttpContentReadResult::Malformed;
    }
    if (lineSize != nullptr) {
        *lineSize = bytes.size();
    }
    bytes.chop(2);
    // With the ending cut off, a CR still found stands inside the line and makes it malformed, as
    // a NUL does.
    if (std::memchr(bytes.constData(), '\r', size_t(bytes.size())) != nullptr
        || std::memchr(bytes.constData(), '\0', size_t(bytes.size())) != nullptr) {
        return HttpContentReadResult::Malformed;
    }
    *line = bytes;
    *complete = true;
    return HttpContentReadResult::Ok;
}

qint64 HttpContentAbstractReader::discard(QIODevice *device, qint64 maxSize)
{
    if (device == nullptr || !device->isReadable()) {
        return -1;
    }
    char scratch[4096];
    qint64 taken = 0;
    qint64 wanted = qMin(maxSize, device->bytesAvailable());
    while (wanted > 0) {
        const qint64 read = device->read(scratch, qMin<qint64>(wanted, qint64(sizeof(scratch))));
        if (read <= 0) {
            break;
        }
        taken += read;
        wanted = qMin(maxSize - taken, device->bytesAvailable());
    }
    // May be less than maxSize, even 0, when the buffer ran dry or a read failed; -1 means only an
    // unusable device.
    return taken;
}

} // namespace http_server_core_impl
