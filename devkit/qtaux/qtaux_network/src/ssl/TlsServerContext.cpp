#include "ssl/TlsServerContext.h"

#include "ssl/impl/TlsTicketKeys.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {

using qtaux_network_impl::TlsTicketKeys;

QString lastOpenSslError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return QStringLiteral("unknown error");
    }
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof(text));
    return QString::fromLatin1(text);
}

X509 *toX509(const QSslCertificate &certificate)
{
    const QByteArray der = certificate.toDer();
    const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
    return d2i_X509(nullptr, &bytes, long(der.size()));
}

EVP_PKEY *toPrivateKey(const QSslKey &key)
{
    QByteArray pem = key.toPem();
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    if (bio == nullptr) {
        return nullptr;
    }
    EVP_PKEY *privateKey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    OPENSSL_cleanse(pem.data(), size_t(pem.size()));
    return privateKey;
}

int onTicketKey(SSL *ssl, unsigned char keyName[16], unsigned char iv[16], EVP_CIPHER_CTX *cipher,
    EVP_MAC_CTX *mac, int sealing)
{
    auto *keys = static_cast<TlsTicketKeys *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    return keys == nullptr ? -1 : keys->onTicketKey(keyName, iv, cipher, mac, sealing);
}

} // namespace

std::shared_ptr<TlsServerContext> TlsServerContext::create(const QSslCertificate &certificate,
    const QSslKey &privateKey, const QList<QSslCertificate> &chain,
    std::chrono::milliseconds ticketKeyRotation)
{
    std::shared_ptr<TlsServerContext> context(new TlsServerContext());
    if (!context->build(certificate, privateKey, chain, ticketKeyRotation)) {
        if (context->m_context != nullptr) {
            SSL_CTX_free(context->m_context);
            context->m_context = nullptr;
        }
    }
    return context;
}

TlsServerContext::~TlsServerContext()
{
    // Connections hold their own reference to the OpenSSL context; the ticket keys must
    // outlive them, which the connections' shared pointers to this object ensure.
    if (m_context != nullptr) {
        SSL_CTX_set_app_data(m_context, nullptr);
        SSL_CTX_free(m_context);
    }
}

bool TlsServerContext::build(const QSslCertificate &certificate, const QSslKey &privateKey,
    const QList<QSslCertificate> &chain, std::chrono::milliseconds ticketKeyRotation)
{
    m_certificate = certificate;
    if (certificate.isNull() || privateKey.isNull()) {
        m_errorString = QStringLiteral("the certificate or its private key is null");
        return false;
    }
    m_context = SSL_CTX_new(TLS_server_method());
    if (m_context == nullptr) {
        m_errorString = lastOpenSslError();
        return false;
    }
    SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION);
    // Records are written in parts when the socket takes only a part, from a buffer that may
    // move between tries; idle connections give their buffers back.
    SSL_CTX_set_mode(m_context,
        SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
    // One read handles one record and returns, a handshake record (a key update) included: a
    // peer that sends such records back to back cannot keep a read going.
    SSL_CTX_clear_mode(m_context, SSL_MODE_AUTO_RETRY);
    // Key exchange only on curves that cost little: finite-field groups would let a peer buy
    // much of the server's time with one ClientHello. TLS 1.3 keeps its default suites; TLS 1.2
    // only ephemeral ECDH with an AEAD cipher (forward secrecy, no CBC, no static RSA).
    if (SSL_CTX_set1_groups_list(m_context, "X25519:P-256:P-384") != 1
        || SSL_CTX_set_cipher_list(m_context,
               "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
               "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
               "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305")
            != 1) {
        m_errorString
            = QStringLiteral("cannot set the key exchange groups or cipher suites: ") + lastOpenSslError();
        return false;
    }
    SSL_CTX_set_options(m_context, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    SSL_CTX_set_verify(m_context, SSL_VERIFY_NONE, nullptr);
    // Sessions live in the tickets only: the server keeps no cache.
    SSL_CTX_set_session_cache_mode(m_context, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_num_tickets(m_context, 1);

    X509 *x509 = toX509(certificate);
    const bool certificateSet = x509 != nullptr && SSL_CTX_use_certificate(m_context, x509) == 1;
    X509_free(x509);
    if (!certificateSet) {
        m_errorString = QStringLiteral("cannot use the certificate: ") + lastOpenSslError();
        return false;
    }
    for (const QSslCertificate &link : chain) {
        X509 *linkX509 = toX509(link);
        // On success the context owns the certificate.
        if (linkX509 == nullptr || SSL_CTX_add_extra_chain_cert(m_context, linkX509) != 1) {
            X509_free(linkX509);
            m_errorString = QStringLiteral("cannot use a chain certificate: ") + lastOpenSslError();
            return false;
        }
    }
    EVP_PKEY *key = toPrivateKey(privateKey);
    const bool keySet = key != nullptr && SSL_CTX_use_PrivateKey(m_context, key) == 1;
    EVP_PKEY_free(key);
    if (!keySet || SSL_CTX_check_private_key(m_context) != 1) {
        m_errorString = QStringLiteral("cannot use the private key: ") + lastOpenSslError();
        return false;
    }

    m_ticketKeys = std::make_unique<TlsTicketKeys>(ticketKeyRotation);
    SSL_CTX_set_app_data(m_context, m_ticketKeys.get());
    if (SSL_CTX_set_tlsext_ticket_key_evp_cb(m_context, onTicketKey) != 1) {
        m_errorString = QStringLiteral("cannot set the session ticket keys: ") + lastOpenSslError();
        return false;
    }
    return true;
}

SSL *TlsServerContext::newSsl() const
{
    if (m_context == nullptr) {
        return nullptr;
    }
    SSL *ssl = SSL_new(m_context);
    if (ssl == nullptr) {
        // Nobody reads why: the next call on this thread must not find it.
        ERR_clear_error();
    }
    return ssl;
}

int TlsServerContext::ticketKeyRotationCount() const
{
    return m_ticketKeys ? m_ticketKeys->rotationCount() : 0;
}
