#pragma once

#include "CZipCryptograph.h"

#include <QByteArray>

#include <memory>

namespace zip_archive_impl {
class ZipAesContext;
class ZipHmacSha1;
} // namespace zip_archive_impl

// AES encryption of entries with 128-, 192- or 256-bit keys (strengths 1 to 3): keys from
// PBKDF2-HMAC-SHA1 over the password and a salt, AES in counter mode, and a 10-byte HMAC-SHA1
// code over the encrypted data.
class CZipAesCryptograph : public CZipCryptograph
{
public:
    static constexpr int KeyIterations = 1000;
    static constexpr quint32 VerifierSize = 2;
    static constexpr quint32 CodeSize = 10;

    // Strengths outside 1 to 3 raise cause 100.
    explicit CZipAesCryptograph(int strength);
    ~CZipAesCryptograph() override;

    // 8, 12 or 16 bytes for strengths 1 to 3; any other value raises cause 100.
    static quint32 saltSize(int strength);
    static quint32 keySize(int strength);
    // Fills the buffer from the process-wide salt generator.
    static void prngRandom(quint8 *buffer, quint32 size);

    bool beginDecoding(const CZipAutoBuffer &password, CZipFileHeader &header, CZipStorage &storage) override;
    void beginEncoding(const CZipAutoBuffer &password, CZipFileHeader &header, CZipStorage &storage) override;
    void decode(char *buffer, quint32 size) override;
    void encode(char *buffer, quint32 size) override;
    void endDecoding(CZipFileHeader &header, CZipStorage &storage) override;
    void endEncoding(CZipFileHeader &header, CZipStorage &storage) override;
    // Only its own strength: the salt and key lengths are fixed at construction.
    bool acceptsMethod(int method) const override;

    virtual std::unique_ptr<zip_archive_impl::ZipAesContext> createAesContext(
        const quint8 *key, quint32 keyLength);

    int strength() const { return m_strength; }

private:
    // Derives the keys from the password and salt; returns the expected password verifier.
    QByteArray deriveKeys(const CZipAutoBuffer &password, const QByteArray &salt);

    std::unique_ptr<zip_archive_impl::ZipAesContext> m_aes;
    int m_strength = 0;
    std::unique_ptr<zip_archive_impl::ZipHmacSha1> m_hmac;
};
