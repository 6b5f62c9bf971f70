/*
 * Produces salt bytes from two buffers: a pool that carries the state forward and an output that
 * random hands out. update copies the pool to the output, folds new clock readings into the pool
 * and mixes both. The constructor does this at set-up, and random does it again whenever the
 * output is used up.
 */
#include "impl/ZipSaltGenerator.h"

#include <cstring>
#include <ctime>

namespace zip_archive_impl {

namespace {

// bits must lie between 1 and 31, as a shift by 32 is undefined; the calls pass 1, 5 and 30.
quint32 zipSaltRotate(quint32 value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

} // namespace

ZipSaltGenerator &ZipSaltGenerator::instance()
{
    static ZipSaltGenerator generator;
    return generator;
}

ZipSaltGenerator::ZipSaltGenerator()
{
    update();
    // Spreads the first clock readings over the whole pool before the second update makes it the
    // output.
    for (int i = 0; i < 20; ++i)
        mix(m_pool);
    update();
}

void ZipSaltGenerator::sha1Compress(quint32 state[5], const quint8 block[64])
{
    quint32 w[80];
    // Message words are big-endian, whereas mix loads and stores the chaining value little-endian.
    for (int i = 0; i < 16; ++i)
        w[i] = quint32(block[4 * i]) << 24 | quint32(block[4 * i + 1]) << 16 | quint32(block[4 * i + 2]) << 8
            | quint32(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i)
        w[i] = zipSaltRotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    quint32 a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        quint32 f = 0;
        quint32 k = 0;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const quint32 temp = zipSaltRotate(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = zipSaltRotate(b, 30);
        b = a;
        a = temp;
    }
    // Adding to the incoming state, not replacing it, keeps the compression from being run
    // backwards.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void ZipSaltGenerator::mix(quint8 buffer[PoolSize])
{
    // Works in place on 13 pieces: the first takes bytes 240 to 259 still unmixed, and each later
    // one takes the piece just rewritten.
    for (int i = 0; i < PoolSize; i += 20) {
        const int previous = i == 0 ? PoolSize - 20 : i - 20;
        quint32 state[5];
        for (int j = 0; j < 5; ++j) {
            const quint8 *word = buffer + previous + 4 * j;
            state[j]
                = quint32(word[0]) | quint32(word[1]) << 8 | quint32(word[2]) << 16 | quint32(word[3]) << 24;
        }
        quint8 block[64];
        // The message wraps round the end: for i = 240 it is bytes 240 to 259, then 0 to 43.
        for (int j = 0; j < 64; ++j)
            block[j] = buffer[(i + j) % PoolSize];
        sha1Compress(state, block);
        for (int j = 0; j < 5; ++j) {
            quint8 *word = buffer + i + 4 * j;
            word[0] = quint8(state[j]);
            word[1] = quint8(state[j] >> 8);
            word[2] = quint8(state[j] >> 16);
            word[3] = quint8(state[j] >> 24);
        }
    }
}

void ZipSaltGenerator::fillEntropy(quint8 buffer[PoolSize])
{
    // The monotonic clock stands in for the performance counter: each reading contributes
    // its eight bytes, least significant first.
    int filled = 0;
    // 260 is 32 times 8 plus 4, so the 33rd reading gives just its low four bytes.
    while (filled < PoolSize) {
        timespec now = {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        quint64 value = quint64(now.tv_sec) * 1000000000ull + quint64(now.tv_nsec);
        for (int i = 0; i < 8 && filled < PoolSize; ++i, value >>= 8)
            buffer[filled++] = quint8(value);
    }
}

void ZipSaltGenerator::update()
{
    // The old pool must be saved before the refill overwrites it, and m_output must stay unmixed
    // until the XOR below has used it.
    std::memcpy(m_output, m_pool, PoolSize);
    fillEntropy(m_pool);
    for (int i = 0; i < PoolSize; ++i)
        m_pool[i] ^= quint8(~m_output[i]);
    mix(m_pool);
    mix(m_output);
}

void ZipSaltGenerator::random(quint8 *buffer, quint32 size)
{
    for (quint32 i = 0; i < size; ++i) {
        // The position carries over between calls, so a request continues where the last one
        // stopped.
        if (m_position == PoolSize) {
            update();
            m_position = 0;
        }
        buffer[i] = m_output[m_position++];
    }
}

} // namespace zip_archive_impl
