/*
 * Makes a certificate and its private key with OpenSSL, read from PEM or newly generated and
 * self-signed, and converts them to Qt's types through PEM text in memory. An object is filled
 * once, by loadFromPem() or createSelfSigned(), and then read by toSslCertificate(); another
 * attempt is refused, even after a failure that left a certificate or key behind. OpenSSL's
 * reasons for a failure wait in the error queue of the calling thread, so takeLibraryErrors() must
 * be called on that same thread.
 */
#include "ssl/impl/SslCertificateBuilder.h"

#include <QSslKey>
#include <QStringList>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>

namespace qtaux_network_impl {

namespace {

constexpr int SslCertificateBuilderRsaKeyBits = 4096;
// Three years of 365 days: 3 * 365 * 86400 seconds.
constexpr long SslCertificateBuilderValiditySeconds = 94608000;

struct SslCertificateBuilderBioDeleter
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using SslCertificateBuilderBio = std::unique_ptr<BIO, SslCertificateBuilderBioDeleter>;

// The BIO reads the bytes in place without copying them, so data must stay alive and unchanged as
// long as the BIO is used.
SslCertificateBuilderBio sslCertificateBuilderReadBio(const QByteArray &data)
{
    return SslCertificateBuilderBio(BIO_new_mem_buf(data.constData(), static_cast<int>(data.size())));
}

QByteArray sslCertificateBuilderBioBytes(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    if (size <= 0 || data == nullptr)
        return QByteArray();
    // Copies, since the pointer leads into memory that is freed with the BIO.
    return QByteArray(data, static_cast<qsizetype>(size));
}

// The password callback: the given password, or none at all (never a terminal prompt).
int sslCertificateBuilderPasswordCallback(char *buffer, int size, int, void *userData)
{
    const auto *password = static_cast<const QByteArray *>(userData);
    // A password that does not fit OpenSSL's buffer is treated as none rather than cut, as a cut
    // one would be a different password.
    if (password == nullptr || password->isEmpty() || password->size() > size)
        return 0;
    std::memcpy(buffer, password->constData(), static_cast<size_t>(password->size()));
    return static_cast<int>(password->size());
}

struct SslCertificateBuilderBignumDeleter
{
    void operator()(BIGNUM *number) const { BN_free(number); }
};

// A random positive serial number of exactly 16 bytes: no two installations share one.
bool sslCertificateBuilderSetRandomSerial(X509 *certificate)
{
    unsigned char bytes[16] = {};
    if (RAND_bytes(bytes, sizeof(bytes)) != 1)
        return false;
    // Clearing the top bit keeps the ASN.1 integer positive without an extra leading byte, and
    // setting the next one keeps the first byte from being zero, so the length stays 16: 0x9a
    // becomes 0x5a, and 0x00 becomes 0x40.
    bytes[0] = static_cast<unsigned char>((bytes[0] & 0x7f) | 0x40);
    const std::unique_ptr<BIGNUM, SslCertificateBuilderBignumDeleter> number(
        BN_bin2bn(bytes, sizeof(bytes), nullptr));
    return number && BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate)) != nullptr;
}

bool sslCertificateBuilderAddExtension(X509 *certificate, int nid, const QByteArray &value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    // The certificate stands as both issuer and subject in the context. The key identifier "hash"
    // is computed from the subject's public key, so that key must be set before this is called.
    // X509_add_ext stores a copy, hence the free below in either case.
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.constData());
    if (extension == nullptr)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A name that may stand in the subjectAltName text as it is (letters, digits, '-', '.', and
// ':' for IPv6 addresses); anything else is left out.
bool sslCertificateBuilderIsPlainName(const QString &name)
{
    if (name.isEmpty() || name.size() > 253)
        return false;
    for (const QChar c : name) {
        // The limit of 128 keeps out letters and digits beyond ASCII, which isLetterOrNumber()
        // accepts. A comma must not pass, because the entries are joined with commas: "a,DNS:b"
        // would turn into two names.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('.')
            && c != QLatin1Char(':'))
            return false;
    }
    return true;
}

// QSslKey has to be told the algorithm of the PEM text it reads. Key types without a case here,
// such as Ed25519, give Opaque.
QSsl::KeyAlgorithm sslCertificateBuilderKeyAlgorithmOf(const EVP_PKEY *key)
{
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
        return QSsl::Rsa;
    case EVP_PKEY_DSA:
        return QSsl::Dsa;
    case EVP_PKEY_EC:
        return QSsl::Ec;
    case EVP_PKEY_DH:
        return QSsl::Dh;
    default:
        return QSsl::Opaque;
    }
}

} // namespace

SslCertificateBuilder::SslCertificateBuilder() = default;

SslCertificateBuilder::~SslCertificateBuilder()
{
    X509_free(m_certificate);
    EVP_PKEY_free(m_privateKey);
}

bool SslCertificateBuilder::loadFromPem(const QByteArray &certificatePem, const QByteArray &privateKeyPem,
    const QByteArray &privateKeyPassword, QString *errorText)
{
    if (m_certificate != nullptr || m_privateKey != nullptr)
        return false;
    // Drops errors of earlier calls on this thread, so that takeLibraryErrors() reports only what
    // happens from here on.
    ERR_clear_error();

    SslCertificateBuilderBio certificateBio = sslCertificateBuilderReadBio(certificatePem);
    if (!certificateBio)
        return false;
    // Further certificates of a chain are ignored.
    m_certificate = PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr);
    if (m_certificate == nullptr)
        return false;

    SslCertificateBuilderBio keyBio = sslCertificateBuilderReadBio(privateKeyPem);
    if (!keyBio)
        return false;
    QByteArray password = privateKeyPassword;
    m_privateKey = PEM_read_bio_PrivateKey(
        keyBio.get(), nullptr, &sslCertificateBuilderPasswordCallback, static_cast<void *>(&password));
    if (m_privateKey == nullptr)
        return false;

    // A key of another certificate would give a listener on which every handshake fails.
    if (X509_check_private_key(m_certificate, m_privateKey) != 1) {
        // The only failure described in errorText; after the others it is left as it was.
        if (errorText != nullptr)
            *errorText = QStringLiteral("SSL Private Key does not belong to the SSL Certificate");
        return false;
    }
    return true;
}

bool SslCertificateBuilder::createSelfSigned(KeyAlgorithm keyAlgorithm, const Names &names)
{
    if (m_certificate != nullptr || m_privateKey != nullptr)
        return false;
    ERR_clear_error();

    switch (keyAlgorithm) {
    case KeyAlgorithm::Rsa:
        // The function is variadic and reads the bit count as a size_t, so the cast is needed: a
        // plain int would be passed with the wrong type.
        m_privateKey = EVP_PKEY_Q_keygen(
            nullptr, nullptr, "RSA", static_cast<size_t>(SslCertificateBuilderRsaKeyBits));
        break;
    case KeyAlgorithm::Ec:
        m_privateKey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "secp384r1");
        break;
    }
    if (m_privateKey == nullptr)
        return false;

    m_certificate = X509_new();
    if (m_certificate == nullptr)
        return false;
    if (X509_set_version(m_certificate, X509_VERSION_3) != 1)
        return false;
    if (!sslCertificateBuilderSetRandomSerial(m_certificate))
        return false;
    if (X509_gmtime_adj(X509_getm_notBefore(m_certificate), 0) == nullptr)
        return false;
    if (X509_gmtime_adj(X509_getm_notAfter(m_certificate), SslCertificateBuilderValiditySeconds) == nullptr)
        return false;
    if (X509_set_pubkey(m_certificate, m_privateKey) != 1)
        return false;

    X509_NAME *subject = X509_get_subject_name(m_certificate);
    // A common name may have at most 64 characters, and OpenSSL refuses a longer one. The cut
    // comes before the conversion because characters count, not bytes: 64 times "é" is 128 bytes
    // and still fits.
    const QByteArray commonName = names.commonName.left(64).toUtf8();
    if (!commonName.isEmpty()
        && X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
               reinterpret_cast<const unsigned char *>(commonName.constData()), -1, -1, 0)
            != 1)
        return false;
    if (X509_set_issuer_name(m_certificate, subject) != 1)
        return false;

    QList<QByteArray> alternativeNames;
    for (const QString &name : names.dnsNames) {
        const QByteArray entry = "DNS:" + name.toLatin1();
        if (sslCertificateBuilderIsPlainName(name) && !alternativeNames.contains(entry))
            alternativeNames.append(entry);
    }
    for (const QString &address : names.ipAddresses) {
        const QByteArray entry = "IP:" + address.toLatin1();
        if (sslCertificateBuilderIsPlainName(address) && !alternativeNames.contains(entry))
            alternativeNames.append(entry);
    }
    // Only an RSA key can encrypt a key exchange secret; an EC key just signs in the handshake.
    const QByteArray keyUsage = keyAlgorithm == KeyAlgorithm::Rsa
        ? QByteArrayLiteral("critical,digitalSignature,keyEncipherment")
        : QByteArrayLiteral("critical,digitalSignature");
    if (!sslCertificateBuilderAddExtension(m_certificate, NID_basic_constraints, "critical,CA:FALSE")
        || !sslCertificateBuilderAddExtension(m_certificate, NID_key_usage, keyUsage)
        || !sslCertificateBuilderAddExtension(m_certificate, NID_ext_key_usage, "serverAuth")
        || !sslCertificateBuilderAddExtension(m_certificate, NID_subject_key_identifier, "hash"))
        return false;
    if (!alternativeNames.isEmpty()
        && !sslCertificateBuilderAddExtension(
            m_certificate, NID_subject_alt_name, alternativeNames.join(',')))
        return false;
    // Must stay last, since the signature covers all the fields set above. Success returns the
    // signature's length, not 1.
    if (X509_sign(m_certificate, m_privateKey, EVP_sha384()) <= 0)
        return false;
    return true;
}

bool SslCertificateBuilder::toSslCertificate(SslCertificate *out) const
{
    if (m_certificate == nullptr || m_privateKey == nullptr)
        return false;

    SslCertificateBuilderBio certificateBio(BIO_new(BIO_s_mem()));
    SslCertificateBuilderBio keyBio(BIO_new(BIO_s_mem()));
    if (!certificateBio || !keyBio)
        return false;
    if (PEM_write_bio_X509(certificateBio.get(), m_certificate) != 1)
        return false;
    // No cipher is given, so the key is written unencrypted and QSslKey can read it without a
    // password.
    if (PEM_write_bio_PrivateKey(keyBio.get(), m_privateKey, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return false;

    const QSslCertificate certificate(sslCertificateBuilderBioBytes(certificateBio.get()), QSsl::Pem);
    QByteArray keyPem = sslCertificateBuilderBioBytes(keyBio.get());
    const QSslKey key(keyPem, sslCertificateBuilderKeyAlgorithmOf(m_privateKey), QSsl::Pem, QSsl::PrivateKey);
    // The key object has been made by now, so this plain copy of the private key is overwritten
    // before its memory is released.
    keyPem.fill('\0');
    if (certificate.isNull() || key.isNull())
        return false;
    *out = SslCertificate(certificate, key);
    return true;
}

QList<QString> SslCertificateBuilder::takeLibraryErrors()
{
    QList<QString> errors;
    SslCertificateBuilderBio bio(BIO_new(BIO_s_mem()));
    if (!bio) {
        ERR_clear_error();
        return errors;
    }
    // Printing also empties the thread's queue, so a second call returns an empty list. Each error
    // takes one line, and the empty piece after the last line break is dropped below.
    ERR_print_errors(bio.get());
    const QString text = QString::fromUtf8(sslCertificateBuilderBioBytes(bio.get()));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            errors.append(trimmed);
    }
    return errors;
}

} // namespace qtaux_network_impl
