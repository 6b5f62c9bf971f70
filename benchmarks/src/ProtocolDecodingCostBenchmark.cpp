// What one received frame can cost the decoder: crafted frames of at most 8 MiB (the frame
// limit) that a peer can send before logging in, decoded with createFromByteArray. Each
// benchmark reports the time per frame and, as the counter peak_MiB, how far the process's
// resident memory rose above where it stood before the frame (measured once per input, with
// large blocks mapped and unmapped directly so that the figure is not hidden by reuse).
// The baseline beside each is inflating the same compressed body with Qt alone, which is the
// least such a frame can cost.
#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"
#include "serialization/ArgList.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QtEndian>

#include <malloc.h>

#include <functional>
#include <memory>

namespace protocol_decoding_cost_benchmark {

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;

// The decompressed size that every compressed frame below comes close to: the decoder's
// cap on what a compressed body may unpack to.
constexpr qsizetype UnpackedBytes = 64 * 1024 * 1024 - 64;

QByteArray frameOf(quint16 type, const QByteArray &argsBytes, bool compressed)
{
    QByteArray frame(compressed ? 4 : 2, '\0');
    if (compressed) {
        qToLittleEndian<quint16>(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark, frame.data());
    }
    qToLittleEndian<quint16>(type, frame.data() + (compressed ? 2 : 0));
    return frame + (compressed ? qCompress(argsBytes, 9) : argsBytes);
}

// Appends Bool elements (two bytes each) until the list's bytes reach `bytes`.
QByteArray padWithBools(ArgList args, qsizetype bytes)
{
    QByteArray data = args.toByteArray();
    const qsizetype count = (bytes - data.size()) / 2;
    data.reserve(data.size() + 2 * count);
    for (qsizetype i = 0; i < count; ++i) {
        data.append(char(1)).append(char(1));
    }
    return data;
}

QByteArray loginRefused()
{
    // Position 2 (the password) is a Bool: refused, "Wrong args:" with secrets masked.
    ArgList args;
    args.appendInt32(1);
    args.appendString(QStringLiteral("anna"));
    return frameOf(NetworkMessageType::LoginRequest, padWithBools(args, UnpackedBytes), true);
}

QByteArray logoutRefused()
{
    ArgList args;
    args.appendBool(true);
    return frameOf(NetworkMessageType::LogoutRequest, padWithBools(args, UnpackedBytes), true);
}

QByteArray loginPadded()
{
    ArgList args;
    args.appendInt32(1);
    args.appendString(QStringLiteral("anna"));
    args.appendString(QStringLiteral("secret"));
    return frameOf(NetworkMessageType::LoginRequest, padWithBools(args, UnpackedBytes), true);
}

QByteArray handshakeTypeList(qsizetype count)
{
    // Codes that compress well, as an attacker would choose them: a handful of values
    // repeated, so the frame stays small while the list is long.
    QList<qint16> codes(count);
    for (qsizetype i = 0; i < count; ++i) {
        codes[i] = qint16(1 + i % 4);
    }
    ArgList args;
    args.appendInt32(1);
    args.appendInt32(21);
    args.appendString(QStringLiteral("host"));
    args.appendUInt16(443);
    args.appendInt16List(codes);
    return frameOf(NetworkMessageType::HandshakeRequest, args.toByteArray(), true);
}

QByteArray initConnectionNested()
{
    // Few top-level elements, each a nested list of tiny elements: validated, never indexed.
    ArgList inner;
    for (int i = 0; i < 1000000; ++i) {
        inner.appendBool(false);
    }
    ArgList args;
    args.appendInt32(1);
    while (args.toByteArray().size() + inner.toByteArray().size() + 5 < UnpackedBytes) {
        args.appendArgList(inner);
    }
    return frameOf(NetworkMessageType::InitConnectionRequest, args.toByteArray(), true);
}

QByteArray plainBools()
{
    // The largest plain frame: 8 MiB of Bools behind a login.
    ArgList args;
    args.appendInt32(1);
    return frameOf(NetworkMessageType::LoginRequest, padWithBools(args, 8 * 1024 * 1024 - 2), false);
}

QByteArray chartWithLargeUserMap()
{
    // A response type that a peer may send all the same: the decoder decodes every type. The
    // chart's user map is a packed id-to-id map of 2 M entries (32 MiB unpacked).
    constexpr qsizetype entries = 2 * 1024 * 1024;
    QByteArray map(entries * 16, '\0');
    for (qsizetype i = 0; i < entries; ++i) {
        qToLittleEndian<qint64>(i + 1, map.data() + 16 * i);
        qToLittleEndian<qint64>(1700000000000, map.data() + 16 * i + 8);
    }
    ArgList chart;
    chart.appendInt64(9);
    chart.appendByteArray(map);
    chart.appendByteArray(QByteArray());
    chart.appendByteArray(QByteArray());
    ArgList args;
    args.appendInt32(1);
    args.appendByteArray(chart.toByteArray());
    return frameOf(NetworkMessageType::UsersToRoomsChartResponse, args.toByteArray(), true);
}

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// How far resident memory rose while `work` ran, in MiB.
double peakRiseMiB(const std::function<void()> &work)
{
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) {
        clearRefs.write("5");
        clearRefs.close();
    }
    const qint64 before = statusKiB("VmRSS:");
    work();
    const qint64 peak = statusKiB("VmHWM:");
    return double(peak - before) / 1024.0;
}

void runDecode(benchmark::State &state, const QByteArray &frame)
{
    const auto decodeOnce = [&frame] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) { });
        std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(frame));
        benchmark::DoNotOptimize(message.get());
        qInstallMessageHandler(nullptr);
    };
    const double peak = peakRiseMiB(decodeOnce);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) { });
    for (auto _ : state) {
        std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(frame));
        benchmark::DoNotOptimize(message.get());
    }
    qInstallMessageHandler(nullptr);
    state.counters["peak_MiB"] = peak;
    state.counters["frame_KiB"] = double(frame.size()) / 1024.0;
}

void runInflate(benchmark::State &state, const QByteArray &frame)
{
    const QByteArray body = frame.mid(4);
    const auto inflateOnce = [&body] { benchmark::DoNotOptimize(qUncompress(body).size()); };
    const double peak = peakRiseMiB(inflateOnce);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qUncompress(body).size());
    }
    state.counters["peak_MiB"] = peak;
}

const QByteArray &cachedFrame(int which)
{
    static const QList<QByteArray> frames = {loginRefused(), logoutRefused(), loginPadded(),
        handshakeTypeList(33000000), handshakeTypeList(4096), initConnectionNested(), plainBools(), chartWithLargeUserMap()};
    return frames.at(which);
}

void BM_ProtocolDecodingCost_LoginRefused(benchmark::State &state)
{
    runDecode(state, cachedFrame(0));
}
void BM_ProtocolDecodingCost_LogoutRefused(benchmark::State &state)
{
    runDecode(state, cachedFrame(1));
}
void BM_ProtocolDecodingCost_LoginPadded(benchmark::State &state)
{
    runDecode(state, cachedFrame(2));
}
void BM_ProtocolDecodingCost_Handshake33MTypes(benchmark::State &state)
{
    runDecode(state, cachedFrame(3));
}
void BM_ProtocolDecodingCost_Handshake4096Types(benchmark::State &state)
{
    runDecode(state, cachedFrame(4));
}
void BM_ProtocolDecodingCost_InitConnectionNestedLists(benchmark::State &state)
{
    runDecode(state, cachedFrame(5));
}
void BM_ProtocolDecodingCost_PlainFrameOfBools(benchmark::State &state)
{
    runDecode(state, cachedFrame(6));
}
void BM_ProtocolDecodingCost_ChartResponseWithLargeMap(benchmark::State &state)
{
    runDecode(state, cachedFrame(7));
}
void BM_ProtocolDecodingCost_BaselineInflateLoginBody(benchmark::State &state)
{
    runInflate(state, cachedFrame(0));
}
void BM_ProtocolDecodingCost_BaselineInflateHandshakeBody(benchmark::State &state)
{
    runInflate(state, cachedFrame(3));
}

BENCHMARK(BM_ProtocolDecodingCost_LoginRefused)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolDecodingCost_LogoutRefused)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolDecodingCost_LoginPadded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolDecodingCost_Handshake33MTypes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolDecodingCost_Handshake4096Types)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolDecodingCost_InitConnectionNestedLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolDecodingCost_PlainFrameOfBools)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolDecodingCost_ChartResponseWithLargeMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolDecodingCost_BaselineInflateLoginBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolDecodingCost_BaselineInflateHandshakeBody)->Unit(benchmark::kMillisecond);

} // namespace protocol_decoding_cost_benchmark
