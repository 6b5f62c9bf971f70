/*
 * Makes a self-signed certificate in memory with OpenSSL and returns it and its key as PEM text.
 * On a checked failure the result is returned with both texts empty, which isValid() reports as
 * false. The unique_ptr deleters free the OpenSSL objects on each return path.
 */
#include "ControlTestCertificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace {

QByteArray controlTestBioBytes(BIO *bio)
{
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The bytes belong to the BIO and vanish with it, so they are copied.
    return QByteArray(data, int(length));
}

} // namespace

ControlTestCertificate ControlTestCertificate::make(
    const QString &commonName, qint64 notBeforeOffsetSeconds, qint64 notAfterOffsetSeconds)
{
    ControlTestCertificate result;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    if (key == nullptr || certificate == nullptr)
        return result;
    // X.509 counts versions from zero, so 2 means version 3.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 7);
    // Offsets are seconds from now; with the default -3600 the certificate became valid an hour
    // ago, which tolerates small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), long(notBeforeOffsetSeconds));
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), long(notAfterOffsetSeconds));
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME *name = X509_get_subject_name(certificate.get());
    const QByteArray commonNameBytes = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
        reinterpret_cast<const unsigned char *>(commonNameBytes.constData()), -1, -1, 0);
    // Issuer equal to subject, together with signing by its own key, makes it self-signed.
    X509_set_issuer_name(certificate.get(), name);
    // Signing comes last, since it covers the fields set above.
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0)
        return result;

    const std::unique_ptr<BIO, decltype(&BIO_free)> certificateBio(BIO_new(BIO_s_mem()), BIO_free);
    const std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), BIO_free);
    // Null cipher and passphrase arguments write the key unencrypted, so it can be loaded without
    // a password.
    if (PEM_write_bio_X509(certificateBio.get(), certificate.get()) != 1
        || PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return result;
    result.certificatePem = controlTestBioBytes(certificateBio.get());
    result.keyPem = controlTestBioBytes(keyBio.get());
    return result;
}
