#pragma once

// A small blocking TLS client on OpenSSL, for tests that must send what ordinary clients do
// not: key updates back to back, a close_notify or a FIN right after a request, a receive
// buffer that is never read. Meant to run on a thread of its own while the test's thread runs
// the server's event loop. Every blocking call gives up after the client's wait (a minute
// unless set otherwise): a server that never answers fails the test instead of holding its
// thread, and the join that ends the test, for good. Header-only: the executables that use it
// link OpenSSL.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace test_support {

// What a TlsTestClient offers.
struct TlsTestClientOptions
{
    TlsTestClientOptions(int minVersion = 0, int maxVersion = 0, const QByteArray &groups = {},
        const QByteArray &cipherList = {}, int socketBufferSize = 0)
        : minVersion(minVersion)
        , maxVersion(maxVersion)
        , groups(groups)
        , cipherList(cipherList)
        , socketBufferSize(socketBufferSize)
    { }

    // TLS1_2_VERSION, TLS1_3_VERSION; 0 for OpenSSL's range.
    int minVersion;
    int maxVersion;
    // OpenSSL's list texts; empty for its defaults.
    QByteArray groups;
    QByteArray cipherList;
    // SO_RCVBUF and SO_SNDBUF set before connecting; 0 leaves the system's.
    int socketBufferSize;
    // The IPv4 address (host order) the client connects from, so that it is a peer of its own;
    // 0 lets the system choose.
    quint32 localAddress = 0;
};

class TlsTestClient
{
public:
    using Options = TlsTestClientOptions;

    // How long a blocking call waits for the server: long enough for a sanitizer build on a
    // loaded machine; only a server that fails lasts it.
    static constexpr int DefaultWaitMillis = 60000;

    TlsTestClient() = default;
    TlsTestClient(const TlsTestClient &) = delete;
    TlsTestClient &operator=(const TlsTestClient &) = delete;
    ~TlsTestClient()
    {
        if (m_ssl != nullptr) {
            SSL_free(m_ssl);
        }
        if (m_context != nullptr) {
            SSL_CTX_free(m_context);
        }
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        ERR_clear_error();
    }

    // Connects to 127.0.0.1 and completes the handshake; false with errorText() on failure.
    bool connect(quint16 port, const Options &options = Options())
    {
        m_context = SSL_CTX_new(TLS_client_method());
        if (m_context == nullptr) {
            return fail("no context");
        }
        SSL_CTX_set_verify(m_context, SSL_VERIFY_NONE, nullptr);
        if (options.minVersion != 0) {
            SSL_CTX_set_min_proto_version(m_context, options.minVersion);
        }
        if (options.maxVersion != 0) {
            SSL_CTX_set_max_proto_version(m_context, options.maxVersion);
        }
        if (!options.groups.isEmpty()
            && SSL_CTX_set1_groups_list(m_context, options.groups.constData()) != 1) {
            return fail("groups not accepted by the client");
        }
        if (!options.cipherList.isEmpty()
            && SSL_CTX_set_cipher_list(m_context, options.cipherList.constData()) != 1) {
            return fail("cipher list not accepted by the client");
        }
        m_descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_descriptor < 0) {
            return fail("no socket");
        }
        if (options.socketBufferSize > 0) {
            for (const int option : {SO_RCVBUF, SO_SNDBUF}) {
                ::setsockopt(m_descriptor, SOL_SOCKET, option, &options.socketBufferSize,
                    sizeof(options.socketBufferSize));
            }
        }
        const int one = 1;
        ::setsockopt(m_descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        // Connecting, the handshake and every write give up after the wait as well.
        setSocketTimeout(SO_SNDTIMEO, m_waitMillis);
        setSocketTimeout(SO_RCVTIMEO, m_waitMillis);
        if (options.localAddress != 0) {
            sockaddr_in local {};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(options.localAddress);
            if (::bind(m_descriptor, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0) {
                return fail("cannot bind the local address");
            }
        }
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
            return fail("cannot connect");
        }
        m_ssl = SSL_new(m_context);
        SSL_set_fd(m_ssl, m_descriptor);
        ERR_clear_error();
        if (SSL_connect(m_ssl) != 1) {
            return fail("handshake failed");
        }
        return true;
    }

    bool write(const QByteArray &bytes)
    {
        ERR_clear_error();
        return bytes.isEmpty() || SSL_write(m_ssl, bytes.constData(), int(bytes.size())) == int(bytes.size());
    }

    // Reads until count bytes came, the peer's end, an error or the end of the client's wait
    // (timedOut() then tells so), which bounds the whole read, not each piece of it.
    QByteArray read(qint64 count)
    {
        QByteArray bytes;
        char buffer[16384];
        m_timedOut = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_waitMillis);
        while (bytes.size() < count) {
            const qint64 leftMillis = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now())
                                          .count();
            if (leftMillis <= 0) {
                m_timedOut = true;
                break;
            }
            // A blocking socket waits at most this long for the next bytes; a non-blocking one
            // does not wait at all.
            setSocketTimeout(SO_RCVTIMEO, int(leftMillis));
            ERR_clear_error();
            errno = 0;
            const int result
                = SSL_read(m_ssl, buffer, int(qMin<qint64>(sizeof(buffer), count - bytes.size())));
            const int readErrno = errno;
            if (result <= 0) {
                m_lastReadError = SSL_get_error(m_ssl, result);
                // A blocking socket wants more only when its wait ran out.
                m_timedOut = isBlocking()
                    && (m_lastReadError == SSL_ERROR_WANT_READ || readErrno == EAGAIN
                        || readErrno == EWOULDBLOCK);
                break;
            }
            bytes.append(buffer, result);
        }
        setSocketTimeout(SO_RCVTIMEO, m_waitMillis);
        return bytes;
    }

    // Reads until the peer's end; cleanEnd tells whether it was a close_notify.
    QByteArray readToEnd(bool *cleanEnd = nullptr)
    {
        const QByteArray bytes = read(std::numeric_limits<qint64>::max());
        if (cleanEnd != nullptr) {
            *cleanEnd = m_lastReadError == SSL_ERROR_ZERO_RETURN;
        }
        return bytes;
    }

    // Sends one KeyUpdate record; with answerRequested the peer must send one back.
    bool sendKeyUpdate(bool answerRequested)
    {
        ERR_clear_error();
        if (SSL_key_update(m_ssl, answerRequested ? SSL_KEY_UPDATE_REQUESTED : SSL_KEY_UPDATE_NOT_REQUESTED)
            != 1) {
            return false;
        }
        return SSL_do_handshake(m_ssl) == 1;
    }

    // Sends close_notify; reading goes on.
    bool sendCloseNotify()
    {
        ERR_clear_error();
        return SSL_shutdown(m_ssl) >= 0;
    }

    // Ends the stream without close_notify (a FIN).
    void shutdownWriting() { ::shutdown(m_descriptor, SHUT_WR); }

    void setNonBlocking() { ::fcntl(m_descriptor, F_SETFL, ::fcntl(m_descriptor, F_GETFL) | O_NONBLOCK); }
    void setBlocking() { ::fcntl(m_descriptor, F_SETFL, ::fcntl(m_descriptor, F_GETFL) & ~O_NONBLOCK); }
    bool isBlocking() const { return (::fcntl(m_descriptor, F_GETFL) & O_NONBLOCK) == 0; }

    // The wait of every blocking call from the next one on (connect() included); positive.
    void setWaitMillis(int millis)
    {
        m_waitMillis = millis;
        if (m_descriptor >= 0) {
            setSocketTimeout(SO_SNDTIMEO, millis);
            setSocketTimeout(SO_RCVTIMEO, millis);
        }
    }
    int waitMillis() const { return m_waitMillis; }
    // Whether the last read ended because the server sent nothing more within the wait.
    bool timedOut() const { return m_timedOut; }

    SSL *ssl() const { return m_ssl; }
    int descriptor() const { return m_descriptor; }
    QString errorText() const { return m_errorText; }
    // The negotiated group's name ("X25519", "secp384r1"...), empty before a handshake.
    QString groupName() const
    {
        if (m_ssl == nullptr) {
            return QString();
        }
        const int nid = SSL_get_negotiated_group(m_ssl);
        const char *name = OBJ_nid2sn(nid & ~TLSEXT_nid_unknown);
        return name != nullptr ? QString::fromLatin1(name) : QString();
    }

private:
    void setSocketTimeout(int option, int millis)
    {
        timeval timeout {};
        timeout.tv_sec = millis / 1000;
        timeout.tv_usec = (millis % 1000) * 1000;
        ::setsockopt(m_descriptor, SOL_SOCKET, option, &timeout, sizeof(timeout));
    }

    bool fail(const char *what)
    {
        m_errorText = QString::fromLatin1(what);
        const unsigned long code = ERR_get_error();
        if (code != 0) {
            char text[256] = {};
            ERR_error_string_n(code, text, sizeof(text));
            m_errorText += QStringLiteral(": ") + QString::fromLatin1(text);
        }
        ERR_clear_error();
        return false;
    }

    SSL_CTX *m_context = nullptr;
    SSL *m_ssl = nullptr;
    int m_descriptor = -1;
    int m_lastReadError = 0;
    int m_waitMillis = DefaultWaitMillis;
    bool m_timedOut = false;
    QString m_errorText;
};

} // namespace test_support
