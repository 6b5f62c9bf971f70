#pragma once

#include <QtGlobal>

#include <memory>

namespace zip_archive_impl {

// AES in the counter mode of encrypted entries: a 16-byte counter block whose first 8 bytes
// are a little-endian number, incremented before each keystream block (the first block is
// the encryption of counter 1); bytes 8 to 15 stay as they are.
class ZipAesContext
{
public:
    // Keys of 16, 24 or 32 bytes; any other length raises cause 100.
    ZipAesContext(const quint8 *key, quint32 keyLength);
    ~ZipAesContext();
    ZipAesContext(const ZipAesContext &) = delete;
    ZipAesContext &operator=(const ZipAesContext &) = delete;

    // Encrypts or decrypts in place (the same operation); the keystream position carries
    // over from one call to the next.
    void process(quint8 *buffer, quint32 size);
    // Encrypts one 16-byte block with the key (the only direction the mode needs).
    void encryptBlock(const quint8 in[16], quint8 out[16]);

    quint8 m_counter[16] = {};
    quint8 m_keystream[16] = {};
    quint32 m_position = 16;

private:
    struct Cipher;
    std::unique_ptr<Cipher> m_cipher;
};

} // namespace zip_archive_impl
