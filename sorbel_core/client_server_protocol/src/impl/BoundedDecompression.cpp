#include "impl/BoundedDecompression.h"

#include <QDebug>

#include <zlib.h>

#include <limits>

namespace client_server_protocol_impl {

namespace {

constexpr int LengthPrefixSize = 4;

quint32 announcedSizeOf(const QByteArray &compressed)
{
    const auto *bytes = reinterpret_cast<const uchar *>(compressed.constData());
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8)
        | quint32(bytes[3]);
}

// The output buffer starts at this size and doubles as the stream fills it, up to the
// announced size: a frame of a few bytes that announces tens of MiB then costs what it really
// inflates to, not what it announces.
constexpr qsizetype InitialInflateBufferSize = 1024 * 1024;

// Inflates the zlib stream into exactly `size` bytes. Fails when the stream is damaged,
// ends early, or holds more than `size` bytes.
bool inflateExactly(const QByteArray &stream, qsizetype size, QByteArray *out)
{
    if (stream.size() > qsizetype(std::numeric_limits<uInt>::max())) {
        return false;
    }
    z_stream zs {};
    if (inflateInit(&zs) != Z_OK) {
        return false;
    }
    QByteArray result(qMin(size, InitialInflateBufferSize), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    zs.avail_in = static_cast<uInt>(stream.size());
    zs.next_out = reinterpret_cast<Bytef *>(result.data());
    zs.avail_out = static_cast<uInt>(result.size());

    bool complete = false;
    for (;;) {
        const int status = inflate(&zs, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            complete = zs.total_out == static_cast<uLong>(size);
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            break;
        }
        if (zs.avail_out > 0) {
            // Room left but the stream stopped: its input ran out before its end.
            break;
        }
        const qsizetype written = qsizetype(zs.total_out);
        if (written >= size) {
            // The output is full but the stream has not ended: see whether anything is left.
            Bytef probe = 0;
            zs.next_out = &probe;
            zs.avail_out = 1;
            complete = inflate(&zs, Z_FINISH) == Z_STREAM_END && zs.avail_out == 1;
            break;
        }
        result.resize(qMin(size, 2 * result.size()));
        zs.next_out = reinterpret_cast<Bytef *>(result.data() + written);
        zs.avail_out = static_cast<uInt>(result.size() - written);
    }
    inflateEnd(&zs);
    if (!complete) {
        return false;
    }
    *out = result;
    return true;
}

} // namespace

bool BoundedDecompression::uncompress(const QByteArray &compressed, QByteArray *out)
{
    return uncompress(compressed, MaxUncompressedSize, out);
}

bool BoundedDecompression::uncompress(
    const QByteArray &compressed, qint64 maxUncompressedSize, QByteArray *out)
{
    return uncompress(compressed, maxUncompressedSize, out, Failure::Logged);
}

bool BoundedDecompression::uncompress(
    const QByteArray &compressed, qint64 maxUncompressedSize, QByteArray *out, Failure failure)
{
    const bool logged = failure == Failure::Logged;
    if (compressed.size() < LengthPrefixSize) {
        if (logged)
            qCritical() << "Compressed args are too short:" << compressed.size();
        return false;
    }
    const quint32 announcedSize = announcedSizeOf(compressed);
    if (announcedSize > qMin(maxUncompressedSize, MaxUncompressedSize)) {
        if (logged)
            qCritical() << "Compressed args announce too many bytes:" << announcedSize;
        return false;
    }
    const QByteArray stream = compressed.sliced(LengthPrefixSize);
    if (announcedSize == 0 && stream.isEmpty()) {
        // How empty argument bytes are compressed.
        *out = QByteArray();
        return true;
    }
    if (!inflateExactly(stream, static_cast<qsizetype>(announcedSize), out)) {
        if (logged)
            qCritical() << "Cannot uncompress args; announced size:" << announcedSize;
        return false;
    }
    return true;
}

} // namespace client_server_protocol_impl
