// Signed service-account assertions per second: the whole JWT (JSON, Base64url, signature and,
// for ES256, the DER-to-JWS conversion) with a 2048-bit RSA key and a P-256 key, each beside a
// bare EVP_DigestSign of the same signing input with the same key.
#if __has_include("JsonWebToken.h")

#include "JsonWebToken.h"
#include "impl/PrivateKey.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QJsonDocument>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

// A fresh key in PEM, loaded as the fetcher loads it.
push_token_provider_impl::PrivateKey jwtBenchmarkKey(bool rsa)
{
    // The trailing arguments are variadic and not converted: RSA reads its bit count as a size_t,
    // hence the cast, while EC reads a curve name.
    EVP_PKEY *generated = rsa ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048))
                              : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(generated, &EVP_PKEY_free);
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    // The data pointer leads into the BIO's own memory and has no terminating zero, so the size
    // must go with it. fromLatin1 copies the text before the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    push_token_provider_impl::PrivateKey privateKey;
    privateKey.loadFromString(QString::fromLatin1(data, size));
    return privateKey;
}

// Generated on first use and then kept, so both RS256 benchmarks sign with the same key. The
// callers fetch it before their timed loop, which keeps the slow and uneven search for primes out
// of the results.
const push_token_provider_impl::PrivateKey &jwtBenchmarkRsaKey()
{
    static const push_token_provider_impl::PrivateKey key = jwtBenchmarkKey(true);
    return key;
}

// The P-256 counterpart, likewise shared by the token benchmark and its baseline.
const push_token_provider_impl::PrivateKey &jwtBenchmarkEcKey()
{
    static const push_token_provider_impl::PrivateKey key = jwtBenchmarkKey(false);
    return key;
}

// Every value is fixed, times included, so the signed text has the same length in every run. The
// token is valid for 1700003600 - 1700000000 = 3600 seconds.
JsonWebToken jwtBenchmarkToken(JsonWebToken::Algorithm algorithm)
{
    JsonWebToken token;
    token.setAlgorithm(algorithm);
    token.setKeyId(QStringLiteral("0123456789abcdef0123456789abcdef01234567"));
    token.setIssuer(QStringLiteral("pusher@example-project.iam.example.org"));
    token.setAudience(QStringLiteral("https://oauth2.example.org/token"));
    token.setIssuedAt(1700000000);
    token.setExpirationTime(1700003600);
    token.setClaim(QStringLiteral("scope"),
        QStringLiteral("https://example.org/auth/cloud-platform https://example.org/auth/datastore "
                       "https://example.org/auth/devstorage.read_write https://example.org/auth/firebase "
                       "https://example.org/auth/identitytoolkit https://example.org/auth/userinfo.email"));
    return token;
}

// Joins the encoded header and claims with a dot, the text a JWS signature covers. Compact JSON
// matters, since indentation would lengthen the input and skew the comparison.
QByteArray jwtBenchmarkSigningInput(const JsonWebToken &token)
{
    return JsonWebToken::base64UrlEncode(QJsonDocument(token.header()).toJson(QJsonDocument::Compact)) + '.'
        + JsonWebToken::base64UrlEncode(QJsonDocument(token.claims()).toJson(QJsonDocument::Compact));
}

// The token object is built once, while toString runs in each iteration and so bears the cost of
// serialising, encoding and signing. An empty text counts as a failed signature.
void jwtBenchmarkSignTokens(benchmark::State &state, JsonWebToken::Algorithm algorithm,
    const push_token_provider_impl::PrivateKey &key)
{
    const JsonWebToken token = jwtBenchmarkToken(algorithm);
    for (auto _ : state) {
        const QString text = token.toString(key);
        benchmark::DoNotOptimize(text.size());
        if (text.isEmpty())
            state.SkipWithError("signing failed");
    }
    state.SetItemsProcessed(state.iterations());
}

// The baseline: one digest-signing context and one signature, nothing else.
void jwtBenchmarkBareSign(benchmark::State &state, JsonWebToken::Algorithm algorithm,
    const push_token_provider_impl::PrivateKey &key)
{
    // Prepared before the loop, so the baseline pays nothing for JSON or Base64url.
    const QByteArray input = jwtBenchmarkSigningInput(jwtBenchmarkToken(algorithm));
    // Ample for both keys: a 2048-bit RSA signature takes 256 bytes and a DER-encoded P-256
    // signature at most 72.
    unsigned char signature[512];
    for (auto _ : state) {
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        // Goes in as the buffer's capacity and comes out as the signature's length, so it is reset
        // each time. DER lengths vary: a 70 left from one signature would be too small for a
        // following one of 71.
        size_t length = sizeof(signature);
        const bool ok = EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key.key()) == 1
            && EVP_DigestSign(context, signature, &length,
                   reinterpret_cast<const unsigned char *>(input.constData()),
                   static_cast<size_t>(input.size()))
                == 1;
        // Reached on failure as well, so no iteration leaks its context. Creating and freeing it
        // is part of the measured time.
        EVP_MD_CTX_free(context);
        benchmark::DoNotOptimize(length);
        if (!ok)
            state.SkipWithError("signing failed");
    }
    state.SetItemsProcessed(state.iterations());
}

// Its distance from BM_BareRs256DigestSign is the cost of everything around the signature.
void BM_JwtRs256Token(benchmark::State &state)
{
    jwtBenchmarkSignTokens(state, JsonWebToken::RS256, jwtBenchmarkRsaKey());
}

void BM_BareRs256DigestSign(benchmark::State &state)
{
    jwtBenchmarkBareSign(state, JsonWebToken::RS256, jwtBenchmarkRsaKey());
}

void BM_JwtEs256Token(benchmark::State &state)
{
    jwtBenchmarkSignTokens(state, JsonWebToken::ES256, jwtBenchmarkEcKey());
}

// The signature stays in the DER form that OpenSSL returns, so the conversion shows up only in
// BM_JwtEs256Token.
void BM_BareEs256DigestSign(benchmark::State &state)
{
    jwtBenchmarkBareSign(state, JsonWebToken::ES256, jwtBenchmarkEcKey());
}

} // namespace

// No iteration count is set, so the library picks one that gives a steady time. All work runs on
// the calling thread, which makes the default CPU time a fair measure.
BENCHMARK(BM_JwtRs256Token);
BENCHMARK(BM_BareRs256DigestSign);
BENCHMARK(BM_JwtEs256Token);
BENCHMARK(BM_BareEs256DigestSign);

#endif
