/*
 * Encrypts and decrypts entry data with a stream driven by three chained keys. A begin call
 * derives the keys from the password and passes the encryption header through them; decode or
 * encode then continues from that state. Each byte changes the keys, so data must be processed
 * once and in order, though it may be split into blocks freely.
 */
#include "CZipCrc32Cryptograph.h"

#include "CZipAutoBuffer.h"
#include "CZipFileHeader.h"
#include "CZipStorage.h"

#include <zlib.h>

#include <ctime>
#include <random>

namespace {

// One raw table step. zlib's crc32() also inverts the value before and after, which would give
// different keys.
quint32 zipCrc32Step(quint32 value, quint8 byte)
{
    static const z_crc_t *const table = get_crc_table();
    return (value >> 8) ^ quint32(table[(value ^ byte) & 0xFF]);
}

} // namespace

void CZipCrc32Cryptograph::initKeys(const CZipAutoBuffer &password)
{
    m_keys[0] = 0x12345678;
    m_keys[1] = 0x23456789;
    m_keys[2] = 0x34567890;
    for (quint32 i = 0; i < password.size(); ++i)
        updateKeys(quint8(password.data()[i]));
}

// The order matters: the second key takes the low byte of the new first key, and the third takes
// the top byte of the new second one.
void CZipCrc32Cryptograph::updateKeys(quint8 byte)
{
    m_keys[0] = zipCrc32Step(m_keys[0], byte);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
    m_keys[2] = zipCrc32Step(m_keys[2], quint8(m_keys[1] >> 24));
}

quint8 CZipCrc32Cryptograph::streamByte() const
{
    // Depends on the low 16 bits of the third key and changes nothing. For 0x0100, t is 258, 258 *
    // 259 is 66822, and shifting by 8 and keeping one byte gives 5.
    const quint32 t = (m_keys[2] & 0xFFFF) | 2;
    return quint8((t * (t ^ 1)) >> 8);
}

quint8 CZipCrc32Cryptograph::decodeByte(quint8 byte)
{
    const quint8 plain = byte ^ streamByte();
    // Both directions feed the plain byte to the keys, after the stream byte is taken; otherwise
    // they would drift apart.
    updateKeys(plain);
    return plain;
}

quint8 CZipCrc32Cryptograph::encodeByte(quint8 byte)
{
    const quint8 cipher = byte ^ streamByte();
    updateKeys(byte);
    return cipher;
}

bool CZipCrc32Cryptograph::beginDecoding(
    const CZipAutoBuffer &password, CZipFileHeader &header, CZipStorage &storage)
{
    initKeys(password);
    char encryptionHeader[HeaderSize];
    storage.readBytes(encryptionHeader, HeaderSize, CZipStorage::Span::AcrossVolumes);
    decode(encryptionHeader, HeaderSize);
    // With a data descriptor the CRC follows the data, so the time's high byte is compared
    // instead; otherwise a CRC of 0xA1B2C3D4 expects 0xA1. One byte lets about 1 in 256 wrong
    // passwords through.
    const quint8 check
        = header.isDataDescriptorUsed() ? quint8(header.m_time >> 8) : quint8(header.m_crc32 >> 24);
    return quint8(encryptionHeader[HeaderSize - 1]) == check;
}

void CZipCrc32Cryptograph::beginEncoding(
    const CZipAutoBuffer &password, CZipFileHeader &header, CZipStorage &storage)
{
    initKeys(password);
    // A generator of our own, seeded with the time in whole seconds on every call: the
    // process-wide one is left alone.
    std::minstd_rand generator(quint32(std::time(nullptr)));
    char encryptionHeader[HeaderSize];
    for (quint32 i = 0; i < HeaderSize - 2; ++i) {
        const quint32 value = quint32(generator());
        quint8 byte = quint8((value >> 6) & 0xFF);
        if (byte == 0)
            byte = quint8(value & 0xFF);
        encryptionHeader[i] = char(byte);
    }
    encryptionHeader[HeaderSize - 2] = char(header.m_time & 0xFF);
    // The last byte is the one beginDecoding compares with the time when a data descriptor is
    // used.
    encryptionHeader[HeaderSize - 1] = char(header.m_time >> 8);
    encode(encryptionHeader, HeaderSize);
    storage.writeBytes(encryptionHeader, HeaderSize, CZipStorage::Span::AcrossVolumes);
    // The stored size includes the encryption header.
    header.m_compressedSize += HeaderSize;
}

void CZipCrc32Cryptograph::decode(char *buffer, quint32 size)
{
    for (quint32 i = 0; i < size; ++i)
        buffer[i] = char(decodeByte(quint8(buffer[i])));
}

void CZipCrc32Cryptograph::encode(char *buffer, quint32 size)
{
    for (quint32 i = 0; i < size; ++i)
        buffer[i] = char(encodeByte(quint8(buffer[i])));
}

bool CZipCrc32Cryptograph::acceptsMethod(int method) const
{
    return method == MethodTraditional;
}
