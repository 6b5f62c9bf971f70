// Encrypted push members per second: PushRequestPoster::encryptToBase64 of a text-message
// payload's extended object (compact JSON, a fresh cipher object and vector, AES-256-CTR and
// Base64), beside a bare AES-256-CTR of the same compact bytes through one reused EVP context.
#if __has_include("impl/PushRequestPoster.h")

#include "impl/PushRequestPoster.h"
#include "payload/TextMessagePushPayload.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>

#include <memory>

namespace {

const QByteArray pushEncryptionBenchmarkKey
    = QByteArray::fromHex("8f1e2d3c4b5a69788796a5b4c3d2e1f00112233445566778899aabbccddeeff0");

QJsonObject pushEncryptionBenchmarkObject()
{
    const TextMessagePushPayload payload(QByteArray::fromHex("5d41402abc4b2a76b9719d911017c592"), 1042,
        QStringLiteral("Ann Smith"),
        QStringLiteral("The release candidate is on the build server; please check the installer on "
                       "your machines before the meeting at three and report anything odd in this room."),
        77, 1234567);
    QJsonObject object = payload.toExtendedJsonObject();
    object.insert(QStringLiteral("channel_id"), QStringLiteral("default"));
    return object;
}

void BM_PushEncryptToBase64(benchmark::State &state)
{
    const QJsonObject object = pushEncryptionBenchmarkObject();
    for (auto _ : state) {
        const QString member = push_notification_sender_impl::PushRequestPoster::encryptToBase64(
            object, pushEncryptionBenchmarkKey);
        benchmark::DoNotOptimize(member.size());
        if (member.isEmpty())
            state.SkipWithError("encryption failed");
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["plainBytes"] = double(QJsonDocument(object).toJson(QJsonDocument::Compact).size());
}
BENCHMARK(BM_PushEncryptToBase64);

void BM_BareAes256CtrOfTheSameBytes(benchmark::State &state)
{
    const QByteArray plain = QJsonDocument(pushEncryptionBenchmarkObject()).toJson(QJsonDocument::Compact);
    const QByteArray iv(16, '\x5a');
    QByteArray output(plain.size() + 16, Qt::Uninitialized);
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    EVP_EncryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, nullptr, nullptr);
    for (auto _ : state) {
        int length = 0;
        int finalLength = 0;
        const auto *in = reinterpret_cast<const unsigned char *>(plain.constData());
        auto *out = reinterpret_cast<unsigned char *>(output.data());
        const bool isOk = EVP_EncryptInit_ex(context.get(), nullptr, nullptr,
                              reinterpret_cast<const unsigned char *>(pushEncryptionBenchmarkKey.constData()),
                              reinterpret_cast<const unsigned char *>(iv.constData()))
                == 1
            && EVP_EncryptUpdate(context.get(), out, &length, in, int(plain.size())) == 1
            && EVP_EncryptFinal_ex(context.get(), out + length, &finalLength) == 1;
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
        if (!isOk)
            state.SkipWithError("EVP failed");
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["plainBytes"] = double(plain.size());
}
BENCHMARK(BM_BareAes256CtrOfTheSameBytes);

} // namespace

#endif
