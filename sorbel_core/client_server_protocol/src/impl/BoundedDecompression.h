#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace client_server_protocol_impl {

// Undoes the compression of a message's argument bytes (a 4-byte big-endian length of the
// uncompressed bytes, then a zlib stream), with a bound on what a peer can make us
// allocate.
class BoundedDecompression
{
public:
    // The largest uncompressed size that is accepted; a larger announced size is refused
    // before anything is allocated.
    static constexpr qint64 MaxUncompressedSize = 64 * 1024 * 1024;

    // True and the uncompressed bytes in *out when the body inflates to exactly the
    // announced size; false (logged once at Critical) otherwise, *out then unchanged.
    static bool uncompress(const QByteArray &compressed, QByteArray *out);
    // The same with a lower bound of the caller's on the uncompressed size (at most
    // MaxUncompressedSize).
    static bool uncompress(const QByteArray &compressed, qint64 maxUncompressedSize, QByteArray *out);
    // Whether a failure is logged: a caller that only looks ahead of the decoder stays quiet.
    enum class Failure { Logged, Quiet };
    static bool uncompress(
        const QByteArray &compressed, qint64 maxUncompressedSize, QByteArray *out, Failure failure);
};

} // namespace client_server_protocol_impl
