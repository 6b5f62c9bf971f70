#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <chrono>
#include <memory>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace qtaux_network_impl {
class TlsTicketKeys;
}

// The server side of TLS for one certificate: one OpenSSL context that every connection
// presenting this certificate shares. It holds only what a server needs: the certificate,
// its chain and key, no certificate authorities (client certificates are not asked for).
// Idle connections give their record buffers back; sessions are resumed with stateless
// tickets whose keys are replaced every rotation interval and live in memory only.
// TLS 1.2 is the lowest version; keys are exchanged on X25519, P-256 or P-384 only, TLS 1.2
// with ephemeral ECDH and AES-GCM or ChaCha20-Poly1305 only. A read handles one record at a
// time (no automatic retry after a handshake record).
//
// Made on any thread; newSsl may be called from every thread at once. Connections keep the
// context alive (TlsServerSocket holds a shared pointer), so a context that is replaced after
// a certificate change stays valid for the connections made with it.
class TlsServerContext
{
public:
    static constexpr std::chrono::hours DefaultTicketKeyRotation {12};

    // Null (isNull) when the certificate or key is null or they do not belong together;
    // errorString says why.
    static std::shared_ptr<TlsServerContext> create(const QSslCertificate &certificate,
        const QSslKey &privateKey, const QList<QSslCertificate> &chain = {},
        std::chrono::milliseconds ticketKeyRotation = DefaultTicketKeyRotation);

    ~TlsServerContext();
    TlsServerContext(const TlsServerContext &) = delete;
    TlsServerContext &operator=(const TlsServerContext &) = delete;

    bool isNull() const { return m_context == nullptr; }
    QString errorString() const { return m_errorString; }
    const QSslCertificate &certificate() const { return m_certificate; }

    // A new connection's TLS state in server mode; null on failure. The caller frees it.
    SSL *newSsl() const;

    // How many key updates a connection's peer may send within a minute; one more closes the
    // connection. Set before the first connection is made.
    static constexpr int DefaultMaxKeyUpdatesPerMinute = 8;
    int maxKeyUpdatesPerMinute() const { return m_maxKeyUpdatesPerMinute; }
    void setMaxKeyUpdatesPerMinute(int count) { m_maxKeyUpdatesPerMinute = count; }

    // How many times the ticket keys were replaced.
    int ticketKeyRotationCount() const;

private:
    TlsServerContext() = default;
    bool build(const QSslCertificate &certificate, const QSslKey &privateKey,
        const QList<QSslCertificate> &chain, std::chrono::milliseconds ticketKeyRotation);

    SSL_CTX *m_context = nullptr;
    QSslCertificate m_certificate;
    QString m_errorString;
    int m_maxKeyUpdatesPerMinute = DefaultMaxKeyUpdatesPerMinute;
    std::unique_ptr<qtaux_network_impl::TlsTicketKeys> m_ticketKeys;
};
