#pragma once

#include <QtGlobal>

namespace zip_archive_impl {

// The process-wide generator of AES salts: a 260-byte pool filled from a high-resolution
// clock, mixed with the SHA-1 compression function. Set up once on first use; it takes no
// lock, as the library runs on one thread.
class ZipSaltGenerator
{
public:
    static constexpr int PoolSize = 260;

    static ZipSaltGenerator &instance();
    // Fills the whole buffer.
    void random(quint8 *buffer, quint32 size);

    // One application of the SHA-1 compression function to the chaining value.
    static void sha1Compress(quint32 state[5], const quint8 block[64]);
    // Mixes a pool-sized buffer: each 20-byte piece becomes the compression of the piece
    // before it (the last one for the first) with the 64 bytes from it as the message.
    static void mix(quint8 buffer[PoolSize]);

private:
    ZipSaltGenerator();
    void fillEntropy(quint8 buffer[PoolSize]);
    void update();

    quint8 m_pool[PoolSize] = {};
    quint8 m_output[PoolSize] = {};
    quint32 m_position = 0;
};

} // namespace zip_archive_impl
