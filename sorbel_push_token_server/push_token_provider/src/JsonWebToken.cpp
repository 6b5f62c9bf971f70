/*
 * Collects header members and claims in two JSON objects and renders them as a signed compact
 * token. The setters may be called in any order, since toString() serialises both objects afresh
 * and only then signs. createSigningAlgorithm() maps the algorithm to an RSA or ECDSA signer,
 * which receives the key and returns the raw signature bytes.
 */
#include "JsonWebToken.h"

#include "impl/ECDSA.h"
#include "impl/PrivateKey.h"
#include "impl/RSA.h"

#include <QJsonDocument>

JsonWebToken::JsonWebToken()
{
    m_header.insert(QStringLiteral("typ"), QStringLiteral("JWT"));
}

void JsonWebToken::setAlgorithm(Algorithm algorithm)
{
    // The member picks the signer and the header tells the verifier, so both must change together.
    m_algorithm = algorithm;
    m_header.insert(QStringLiteral("alg"), algorithmName(algorithm));
}

void JsonWebToken::setKeyId(const QString &keyId)
{
    m_header.insert(QStringLiteral("kid"), keyId);
}

void JsonWebToken::setIssuer(const QString &issuer)
{
    m_claims.insert(QStringLiteral("iss"), issuer);
}

void JsonWebToken::setAudience(const QString &audience)
{
    m_claims.insert(QStringLiteral("aud"), audience);
}

void JsonWebToken::setIssuedAt(qint64 secondsSinceEpoch)
{
    m_claims.insert(QStringLiteral("iat"), QJsonValue(secondsSinceEpoch));
}

void JsonWebToken::setExpirationTime(qint64 secondsSinceEpoch)
{
    m_claims.insert(QStringLiteral("exp"), QJsonValue(secondsSinceEpoch));
}

void JsonWebToken::setClaim(const QString &name, const QJsonValue &value)
{
    m_claims.insert(name, value);
}

QString JsonWebToken::toString(const push_token_provider_impl::PrivateKey &privateKey) const
{
    // The signature covers these exact bytes, so the same array is signed and then output;
    // serialising again for the output could break that match.
    const QByteArray signingInput = base64UrlEncode(QJsonDocument(m_header).toJson(QJsonDocument::Compact))
        + '.' + base64UrlEncode(QJsonDocument(m_claims).toJson(QJsonDocument::Compact));

    QByteArray signature;
    if (const auto signer = createSigningAlgorithm(m_algorithm, privateKey))
        signature = base64UrlEncode(signer->sign(signingInput));

    // Only None may go without a signature. A new token without claims gives
    // "eyJ0eXAiOiJKV1QifQ.e30.", with the final dot kept.
    if (signature.isEmpty() && m_algorithm != None)
        return QString();
    return QString::fromLatin1(signingInput + '.' + signature);
}

QString JsonWebToken::algorithmName(Algorithm algorithm)
{
    // Without a default label, a value outside the enumeration leaves the switch and gets "none"
    // as well.
    switch (algorithm) {
    case ES256:
        return QStringLiteral("ES256");
    case ES384:
        return QStringLiteral("ES384");
    case ES512:
        return QStringLiteral("ES512");
    case RS256:
        return QStringLiteral("RS256");
    case RS384:
        return QStringLiteral("RS384");
    case RS512:
        return QStringLiteral("RS512");
    case None:
        break;
    }
    return QStringLiteral("none");
}

std::unique_ptr<push_token_provider_impl::SigningAlgorithm> JsonWebToken::createSigningAlgorithm(
    Algorithm algorithm, const push_token_provider_impl::PrivateKey &privateKey)
{
    std::unique_ptr<push_token_provider_impl::SigningAlgorithm> signer;
    switch (algorithm) {
    case ES256:
    case ES384:
    case ES512:
        // The difference is the digest index of SigningAlgorithm: ES384 gives 2 - 1 = 1, SHA-384,
        // and RS512 below gives 6 - 4 = 2, SHA-512. Each family must therefore stay consecutive in
        // the enumeration, in the order 256, 384, 512.
        signer = std::make_unique<push_token_provider_impl::ECDSA>(algorithm - ES256);
        break;
    case RS256:
    case RS384:
    case RS512:
        signer = std::make_unique<push_token_provider_impl::RSA>(algorithm - RS256);
        break;
    case None:
        break;
    }
    if (signer)
        signer->setPrivateKey(privateKey);
    return signer;
}

QByteArray JsonWebToken::base64UrlEncode(const QByteArray &bytes)
{
    // The bytes FB FF become "-_8", where plain Base64 gives "+/8=".
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}
