// Attachment chunks through the wire form: an AppendAttachmentChunkRequest (upload) and an
// AttachmentChunkResponse (download) of 1 MiB, encoded with toByteArray and decoded with
// createFromByteArray, plain and compressed, for random (incompressible) and repetitive
// data; beside a bare ArgList holding one 1 MiB ByteArray, written and parsed, which is the
// least any message of the chunk can cost.
#include "attachment/download/AttachmentChunkResponse.h"
#include "attachment/upload/AppendAttachmentChunkRequest.h"
#include "core/NetworkMessage.h"
#include "core/ResponseError.h"
#include "serialization/ArgList.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <memory>

namespace {

constexpr qsizetype AttachmentChunkSize = 1024 * 1024;

enum class AttachmentChunkContent { Random, Repetitive };

QByteArray attachmentChunk(AttachmentChunkContent content)
{
    QByteArray chunk(AttachmentChunkSize, Qt::Uninitialized);
    if (content == AttachmentChunkContent::Random) {
        QRandomGenerator generator(42);
        generator.fillRange(
            reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / qsizetype(sizeof(quint32)));
    } else {
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            chunk[i] = char('a' + (i / 64) % 8);
        }
    }
    return chunk;
}

void setAttachmentChunkCounters(benchmark::State &state, const QByteArray &wire)
{
    state.SetBytesProcessed(state.iterations() * AttachmentChunkSize);
    state.counters["wire_bytes"] = double(wire.size());
}

void runAttachmentChunkWireRoundTrip(
    benchmark::State &state, const client_server_protocol::NetworkMessage &message)
{
    const bool compressionAllowed = state.range(1) != 0;
    QByteArray wire;
    for (auto _ : state) {
        wire = message.toByteArray(compressionAllowed);
        const std::unique_ptr<client_server_protocol::NetworkMessage> decoded(
            client_server_protocol::NetworkMessage::createFromByteArray(wire));
        if (!decoded) {
            state.SkipWithError("decoding failed");
            return;
        }
        benchmark::DoNotOptimize(decoded.get());
    }
    setAttachmentChunkCounters(state, wire);
}

// Arguments: content (0 random, 1 repetitive), compression allowed (0, 1).
void BM_AppendAttachmentChunkRequestWireRoundTrip(benchmark::State &state)
{
    const client_server_protocol::AppendAttachmentChunkRequest request(
        7, 31, 5 * AttachmentChunkSize, attachmentChunk(AttachmentChunkContent(state.range(0))));
    runAttachmentChunkWireRoundTrip(state, request);
}
BENCHMARK(BM_AppendAttachmentChunkRequestWireRoundTrip)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"repetitive", "compressed"})
    ->Unit(benchmark::kMillisecond);

void BM_AttachmentChunkResponseWireRoundTrip(benchmark::State &state)
{
    const client_server_protocol::AttachmentChunkResponse response(7, client_server_protocol::ResponseError(),
        31, 5 * AttachmentChunkSize, attachmentChunk(AttachmentChunkContent(state.range(0))));
    runAttachmentChunkWireRoundTrip(state, response);
}
BENCHMARK(BM_AttachmentChunkResponseWireRoundTrip)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"repetitive", "compressed"})
    ->Unit(benchmark::kMillisecond);

// The baseline: one ByteArray element written into a list, the list's bytes parsed again
// and the element read out.
void BM_AttachmentChunkBareArgListRoundTrip(benchmark::State &state)
{
    const QByteArray chunk = attachmentChunk(AttachmentChunkContent(state.range(0)));
    QByteArray wire;
    for (auto _ : state) {
        ArgList args;
        args.appendByteArray(chunk);
        wire = args.toByteArray();
        ArgList parsed;
        QByteArray data;
        if (!ArgList::fromByteArray(wire, &parsed) || !parsed.getByteArray(0, &data)) {
            state.SkipWithError("parsing failed");
            return;
        }
        benchmark::DoNotOptimize(data.constData());
    }
    setAttachmentChunkCounters(state, wire);
}
BENCHMARK(BM_AttachmentChunkBareArgListRoundTrip)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("repetitive")
    ->Unit(benchmark::kMillisecond);

// Only the encoding, compressed, of incompressible data: the price of deflating a chunk
// that does not shrink.
void BM_AttachmentChunkResponseEncodeRandomCompressed(benchmark::State &state)
{
    const client_server_protocol::AttachmentChunkResponse response(
        7, client_server_protocol::ResponseError(), 31, 0, attachmentChunk(AttachmentChunkContent::Random));
    QByteArray wire;
    for (auto _ : state) {
        wire = response.toByteArray(state.range(0) != 0);
        benchmark::DoNotOptimize(wire.constData());
    }
    setAttachmentChunkCounters(state, wire);
}
BENCHMARK(BM_AttachmentChunkResponseEncodeRandomCompressed)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("compressed")
    ->Unit(benchmark::kMillisecond);

} // namespace
