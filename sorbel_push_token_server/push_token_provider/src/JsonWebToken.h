#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>

namespace push_token_provider_impl {
class PrivateKey;
class SigningAlgorithm;
} // namespace push_token_provider_impl

// A JSON Web Token in the compact serialisation of a JSON Web Signature:
// Base64url(header) "." Base64url(claims) "." Base64url(signature), without padding.
// The token text proves an identity: callers must not log it.
class JsonWebToken
{
public:
    enum Algorithm : int {
        None = 0,
        ES256 = 1,
        ES384 = 2,
        ES512 = 3,
        RS256 = 4,
        RS384 = 5,
        RS512 = 6,
    };

    // Algorithm None, the header {"typ": "JWT"}, no claims.
    JsonWebToken();

    // Also sets the header member "alg".
    void setAlgorithm(Algorithm algorithm);
    Algorithm algorithm() const { return m_algorithm; }
    // Header member "kid".
    void setKeyId(const QString &keyId);
    // Claims "iss" and "aud".
    void setIssuer(const QString &issuer);
    void setAudience(const QString &audience);
    // Claims "iat" and "exp", in seconds since the epoch, written as JSON integers.
    void setIssuedAt(qint64 secondsSinceEpoch);
    void setExpirationTime(qint64 secondsSinceEpoch);
    // Any other claim; setting a claim again replaces its value.
    void setClaim(const QString &name, const QJsonValue &value);

    const QJsonObject &header() const { return m_header; }
    const QJsonObject &claims() const { return m_claims; }

    // The compact token signed with the key. For None it ends with a dot (no signature); under
    // any other algorithm a failed signature gives empty text.
    QString toString(const push_token_provider_impl::PrivateKey &privateKey) const;

    // The "alg" text of an algorithm; "none" for None and values outside the table.
    static QString algorithmName(Algorithm algorithm);
    // A signer holding the key, or none for None and values outside the table.
    static std::unique_ptr<push_token_provider_impl::SigningAlgorithm> createSigningAlgorithm(
        Algorithm algorithm, const push_token_provider_impl::PrivateKey &privateKey);

    // Base64url without "=" padding.
    static QByteArray base64UrlEncode(const QByteArray &bytes);

private:
    Algorithm m_algorithm = None;
    QJsonObject m_header;
    QJsonObject m_claims;
};
