#pragma once

#include <QByteArray>

#include <memory>

namespace zip_archive_impl {

// Incremental HMAC-SHA1 (RFC 2104), and PBKDF2 over it (RFC 2898).
class ZipHmacSha1
{
public:
    static constexpr int DigestLength = 20;

    ZipHmacSha1();
    ~ZipHmacSha1();
    ZipHmacSha1(const ZipHmacSha1 &) = delete;
    ZipHmacSha1 &operator=(const ZipHmacSha1 &) = delete;

    // Starts a new code with the key; failures raise cause 100.
    void start(const quint8 *key, quint32 keyLength);
    void update(const quint8 *data, quint32 size);
    // The 20-byte code of everything given since start.
    QByteArray finish();
    bool isStarted() const;

    // PBKDF2-HMAC-SHA1 with blocks numbered from 1; failures raise cause 100.
    static QByteArray pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations, int length);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace zip_archive_impl
