/*
 * Encrypts or decrypts one entry's data and authenticates the encrypted bytes with an HMAC. A
 * begin call passes salt and verifier through the storage and derives the keys, encode or decode
 * then transforms each block in place, and the end call writes or checks the code. The AES context
 * and the HMAC carry state between blocks, so blocks must come in stream order.
 */
#include "CZipAesCryptograph.h"

#include "CZipAutoBuffer.h"
#include "CZipException.h"
#include "CZipFileHeader.h"
#include "CZipStorage.h"
#include "impl/ZipAesContext.h"
#include "impl/ZipHmacSha1.h"
#include "impl/ZipSaltGenerator.h"

CZipAesCryptograph::CZipAesCryptograph(int strength)
    : m_strength(strength)
{
    if (strength < MethodAes128 || strength > MethodAes256)
        CZipException::raise(CZipException::GenericError);
    m_hmac = std::make_unique<zip_archive_impl::ZipHmacSha1>();
}

CZipAesCryptograph::~CZipAesCryptograph() = default;

quint32 CZipAesCryptograph::saltSize(int strength)
{
    switch (strength) {
    case MethodAes128:
        return 8;
    case MethodAes192:
        return 12;
    case MethodAes256:
        return 16;
    default:
        CZipException::raise(CZipException::GenericError);
    }
}

// The key is twice as long as the salt: strength 3 has a 16-byte salt and a 32-byte key.
quint32 CZipAesCryptograph::keySize(int strength)
{
    return saltSize(strength) * 2;
}

void CZipAesCryptograph::prngRandom(quint8 *buffer, quint32 size)
{
    zip_archive_impl::ZipSaltGenerator::instance().random(buffer, size);
}

std::unique_ptr<zip_archive_impl::ZipAesContext> CZipAesCryptograph::createAesContext(
    const quint8 *key, quint32 keyLength)
{
    return std::make_unique<zip_archive_impl::ZipAesContext>(key, keyLength);
}

// One PBKDF2 run yields all secrets in a fixed order. For strength 3 it gives 2 * 32 + 2 = 66
// bytes: 0 to 31 key AES, 32 to 63 key the HMAC, and the last two are returned.
QByteArray CZipAesCryptograph::deriveKeys(const CZipAutoBuffer &password, const QByteArray &salt)
{
    const quint32 keyLength = keySize(m_strength);
    const QByteArray derived = zip_archive_impl::ZipHmacSha1::pbkdf2(
        password.toByteArray(), salt, KeyIterations, int(2 * keyLength + VerifierSize));
    const auto *bytes = reinterpret_cast<const quint8 *>(derived.constData());
    m_aes = createAesContext(bytes, keyLength);
    m_hmac->start(bytes + keyLength, keyLength);
    return derived.right(VerifierSize);
}

bool CZipAesCryptograph::beginDecoding(const CZipAutoBuffer &password, CZipFileHeader &, CZipStorage &storage)
{
    // Dropped first: if a read below raises, decode finds no context and does nothing, rather than
    // using the previous entry's key.
    m_aes.reset();
    QByteArray salt(qsizetype(saltSize(m_strength)), Qt::Uninitialized);
    storage.readBytes(salt.data(), quint32(salt.size()), CZipStorage::Span::AcrossVolumes);
    const QByteArray expected = deriveKeys(password, salt);
    char verifier[VerifierSize];
    storage.readBytes(verifier, VerifierSize, CZipStorage::Span::AcrossVolumes);
    // Two bytes also match for about one wrong password in 65536, so true does not prove the
    // password.
    return QByteArray(verifier, VerifierSize) == expected;
}

void CZipAesCryptograph::beginEncoding(
    const CZipAutoBuffer &password, CZipFileHeader &header, CZipStorage &storage)
{
    m_aes.reset();
    QByteArray salt(qsizetype(saltSize(m_strength)), Qt::Uninitialized);
    prngRandom(reinterpret_cast<quint8 *>(salt.data()), quint32(salt.size()));
    storage.writeBytes(salt.constData(), quint32(salt.size()), CZipStorage::Span::AcrossVolumes);
    const QByteArray verifier = deriveKeys(password, salt);
    storage.writeBytes(verifier.constData(), VerifierSize, CZipStorage::Span::AcrossVolumes);
    // Salt and verifier count as compressed data; with the code added by endEncoding, strength 3
    // grows the size by 16 + 2 + 10 = 28 bytes.
    header.m_compressedSize += quint64(salt.size()) + VerifierSize;
}

void CZipAesCryptograph::decode(char *buffer, quint32 size)
{
    if (!m_aes)
        return;
    auto *bytes = reinterpret_cast<quint8 *>(buffer);
    // The HMAC covers encrypted bytes and process overwrites them, so update comes first here and
    // last in encode.
    m_hmac->update(bytes, size);
    m_aes->process(bytes, size);
}

void CZipAesCryptograph::encode(char *buffer, quint32 size)
{
    if (!m_aes)
        return;
    auto *bytes = reinterpret_cast<quint8 *>(buffer);
    m_aes->process(bytes, size);
    m_hmac->update(bytes, size);
}

void CZipAesCryptograph::endDecoding(CZipFileHeader &, CZipStorage &storage)
{
    // Only the first 10 of the 20 HMAC-SHA1 bytes are stored, directly after the encrypted data.
    const QByteArray expected = m_hmac->finish().left(CodeSize);
    char stored[CodeSize];
    storage.readBytes(stored, CodeSize, CZipStorage::Span::AcrossVolumes);
    if (QByteArray(stored, CodeSize) != expected)
        storage.raiseError(CZipException::BadAuthCode);
}

void CZipAesCryptograph::endEncoding(CZipFileHeader &header, CZipStorage &storage)
{
    const QByteArray code = m_hmac->finish().left(CodeSize);
    storage.writeBytes(code.constData(), CodeSize, CZipStorage::Span::AcrossVolumes);
    header.m_compressedSize += CodeSize;
}

bool CZipAesCryptograph::acceptsMethod(int method) const
{
    return method == m_strength;
}
