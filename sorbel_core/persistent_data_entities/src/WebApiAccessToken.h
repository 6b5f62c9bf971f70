#pragma once

#include <QByteArray>
#include <QString>

// The stored form of one user's web-API access token: only the SHA-1 digest of the secret that
// the user holds is kept.
class WebApiAccessToken
{
public:
    // The null token (an unreadable one).
    WebApiAccessToken();
    WebApiAccessToken(qint64 userId, qint64 reserved, const QByteArray &tokenHash);

    // The number of random bytes of a new secret.
    static constexpr int SecretSize = 16;

    // A new token of the user: SecretSize bytes from the operating system's cryptographic
    // generator go to *secret (to be handed to the user once); the token keeps their digest.
    static WebApiAccessToken generate(qint64 userId, QByteArray *secret);
    // The digest under which a secret presented by a client is looked up.
    static QByteArray tokenHashOf(const QByteArray &secret);

    // Unreadable bytes are logged and give the null token.
    static WebApiAccessToken fromByteArray(const QByteArray &data);
    // Empty for the null token, else Int64, Int64, ByteArray.
    QByteArray toByteArray() const;

    // The log text; the digest shows only its length.
    QString toString() const;

    bool isNull() const { return m_isNull; }
    qint64 userId() const { return m_userId; }
    qint64 reserved() const { return m_reserved; }
    const QByteArray &tokenHash() const { return m_tokenHash; }

    friend bool operator==(const WebApiAccessToken &, const WebApiAccessToken &) = default;

private:
    bool m_isNull = true;
    qint64 m_userId = 0;
    qint64 m_reserved = 0;
    QByteArray m_tokenHash;
};
