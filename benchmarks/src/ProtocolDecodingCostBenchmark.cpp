// What one received frame can cost the decoder: crafted frames of at most 8 MiB (the frame
// limit) that a peer can send before logging in, decoded with createFromByteArray. Each
// benchmark reports, as the counter peak_MiB, how far the process's resident memory rose
// above where it stood before the frame, and as cold_ms the time of that one decode (both
// measured once per input, with blocks from 128 KiB up mapped and unmapped directly, so that
// the figure is not hidden by reuse and every page of such a block is faulted in anew); the
// time per frame is then measured with the allocator as a busy server has it (blocks up to
// 32 MiB reused from its heap).
// The baseline beside each is inflating the same compressed body with Qt alone, which is the
// least such a frame can cost.
//
// The server decodes what clients send with Sender::Client, which refuses the types that only
// the server sends from their type code and lets a compressed body unpack to 8 MiB: every
// frame runs through both modes (AnyPeer_ as a client or a tool decodes, Client_ as the
// server does). The frames of the request types are built twice: unpacking to just under the
// general bound (64M: what a peer could send before the client mode existed) and to the
// client bound (8M): a login with a long name (its UTF-8 becomes UTF-16), an attachment chunk,
// id sets packed and as a list (and one at the id bound), read times, a bundle map, imports
// of null records and of records with long names, and a profile of empty phone numbers.
// decoded=0 marks a frame that was refused.
#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"
#include "UserProperties.h"
#include "impl/EntityIdArgs.h"
#include "impl/UserToImportSerializer.h"
#include "serialization/ArgList.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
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

// A compressed body at most `bytes` long, close to it: the prefix's elements, then one
// element repeated.
QByteArray fillWith(ArgList prefix, const QByteArray &element, qsizetype bytes)
{
    QByteArray data = prefix.toByteArray();
    const qsizetype count = (bytes - data.size()) / element.size();
    data.reserve(data.size() + count * element.size());
    for (qsizetype i = 0; i < count; ++i) {
        data.append(element);
    }
    return data;
}

// Ids that compress well (a cycle of 4,000 values, repeating within zlib's 32 KiB window)
// and are far from sorted (each cycle descends).
qint64 cycledId(qsizetype i)
{
    return (3999 - i % 4000) * 7919;
}

QByteArray packedIds(qsizetype count)
{
    QByteArray bytes(count * 8, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i) {
        qToLittleEndian<qint64>(cycledId(i), bytes.data() + 8 * i);
    }
    return bytes;
}

QList<qint64> idList(qsizetype count)
{
    QList<qint64> ids(count);
    for (qsizetype i = 0; i < count; ++i) {
        ids[i] = cycledId(i);
    }
    return ids;
}

// The frame of `build` for the largest unpacked size up to `unpacked` whose frame fits the
// 8 MiB frame limit.
QByteArray fittingFrame(const std::function<QByteArray(qsizetype)> &build, qsizetype unpacked)
{
    constexpr qsizetype FrameLimit = 8 * 1024 * 1024;
    QByteArray frame = build(unpacked);
    while (frame.size() > FrameLimit) {
        unpacked = unpacked / 5 * 4;
        frame = build(unpacked);
    }
    return frame;
}

QByteArray loginWithLongName(qsizetype unpacked)
{
    // One String element: the name becomes UTF-16 text of twice its bytes.
    ArgList args;
    args.appendInt32(1);
    QByteArray frameArgs = args.toByteArray();
    const qsizetype length = unpacked - frameArgs.size() - 5 - 12;
    QByteArray element(5, '\0');
    element[0] = char(26);
    qToLittleEndian<qint32>(qint32(length), element.data() + 1);
    frameArgs += element + QByteArray(length, 'n');
    ArgList password;
    password.appendString(QStringLiteral("secret"));
    return frameOf(NetworkMessageType::LoginRequest, frameArgs + password.toByteArray(), true);
}

QByteArray attachmentChunk(qsizetype unpacked)
{
    ArgList args;
    args.appendInt32(1);
    args.appendInt64(7);
    args.appendInt64(0);
    args.appendByteArray(QByteArray(unpacked - args.toByteArray().size() - 5, 'c'));
    return frameOf(NetworkMessageType::AppendAttachmentChunkRequest, args.toByteArray(), true);
}

QByteArray attachmentsByPackedIds(qsizetype unpacked)
{
    ArgList args;
    args.appendInt32(1);
    args.appendByteArray(packedIds((unpacked - 16) / 8));
    return frameOf(NetworkMessageType::AttachmentsRequest, args.toByteArray(), true);
}

QByteArray usersByIdList(qsizetype unpacked)
{
    ArgList args;
    args.appendInt32(1);
    args.appendInt64List(idList((unpacked - 16) / 8));
    return frameOf(NetworkMessageType::UsersByUserIdsRequest, args.toByteArray(), true);
}

QByteArray readTimestamps(qsizetype unpacked)
{
    const qsizetype count = (unpacked - 32) / 16;
    ArgList args;
    args.appendInt32(1);
    args.appendInt64List(idList(count));
    args.appendInt64List(QList<qint64>(count, 1700000000000));
    return frameOf(NetworkMessageType::SetTextMessagesReadTimestampsRequest, args.toByteArray(), true);
}

QByteArray bundleMap(qsizetype unpacked)
{
    // Room id to smallest message id pairs, every room id another: as many as fit the frame.
    const qsizetype count = (unpacked - 16) / 16;
    QList<qint64> pairs;
    pairs.reserve(2 * count);
    for (qsizetype i = 0; i < count; ++i) {
        pairs << count - i << 1;
    }
    ArgList args;
    args.appendInt32(1);
    args.appendInt64List(pairs);
    return frameOf(NetworkMessageType::TextMessageBundleRequest, args.toByteArray(), true);
}

QByteArray importEmptyRecords(qsizetype unpacked)
{
    // Five bytes per record, each an empty ByteArray element.
    ArgList emptyRecord;
    emptyRecord.appendByteArray(QByteArray());
    const QByteArray records = fillWith(ArgList(), emptyRecord.toByteArray(), unpacked - 16);
    ArgList args;
    args.appendInt32(1);
    args.appendByteArray(records);
    return frameOf(NetworkMessageType::ImportUsersRequest, args.toByteArray(), true);
}

QByteArray importLongNames(qsizetype unpacked)
{
    // As many records as one import may carry, each with a long name: the records' text is
    // what the body holds, and it becomes UTF-16.
    constexpr qsizetype records = client_server_protocol_impl::UserToImportSerializer::MaxListCount;
    const qsizetype recordBytes = (unpacked - 32) / records;
    const qsizetype nameLength = recordBytes - 5 - 31 - 4;
    ArgList record;
    record.appendString(QString(nameLength, QLatin1Char('n')));
    record.appendString(QStringLiteral("pw"));
    record.appendInt8(0);
    record.appendBool(false);
    record.appendByteArray(QByteArray());
    record.appendInt64List({});
    record.appendInt64List({});
    ArgList element;
    element.appendByteArray(record.toByteArray());
    const QByteArray list = fillWith(ArgList(), element.toByteArray(), records * element.toByteArray().size());
    ArgList args;
    args.appendInt32(1);
    args.appendByteArray(list);
    return frameOf(NetworkMessageType::ImportUsersRequest, args.toByteArray(), true);
}

QByteArray profileOfEmptyPhoneNumbers(qsizetype unpacked)
{
    // A profile whose phone number list holds empty texts, four bytes each on the wire.
    UserProperties profile;
    profile.m_phoneNumbers = QStringList((unpacked - 512) / 4, QString());
    ArgList args;
    args.appendInt32(1);
    args.appendInt64(7);
    args.appendByteArray(profile.toByteArray());
    return frameOf(NetworkMessageType::SetUserProfileFieldsRequest, args.toByteArray(), true);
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

// The allocator's thresholds where glibc's own adjustment takes them on a server that has
// freed large blocks before: blocks up to 32 MiB come from the heap, which keeps them.
void useWarmHeap()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

void runDecode(benchmark::State &state, const QByteArray &frame, NetworkMessage::Sender sender)
{
    bool decoded = false;
    const auto decodeOnce = [&frame, &decoded, sender] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) { });
        std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(frame, sender));
        decoded = message != nullptr;
        benchmark::DoNotOptimize(message.get());
        qInstallMessageHandler(nullptr);
    };
    QElapsedTimer cold;
    cold.start();
    const double peak = peakRiseMiB(decodeOnce);
    const double coldMs = double(cold.nsecsElapsed()) / 1e6;
    useWarmHeap();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) { });
    for (auto _ : state) {
        std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(frame, sender));
        benchmark::DoNotOptimize(message.get());
    }
    qInstallMessageHandler(nullptr);
    state.counters["peak_MiB"] = peak;
    state.counters["cold_ms"] = coldMs;
    state.counters["frame_KiB"] = double(frame.size()) / 1024.0;
    // 1 when the frame decoded to a message, 0 when it was refused.
    state.counters["decoded"] = decoded ? 1 : 0;
}

void runInflate(benchmark::State &state, const QByteArray &frame)
{
    const QByteArray body = frame.mid(4);
    const auto inflateOnce = [&body] { benchmark::DoNotOptimize(qUncompress(body).size()); };
    QElapsedTimer cold;
    cold.start();
    const double peak = peakRiseMiB(inflateOnce);
    const double coldMs = double(cold.nsecsElapsed()) / 1e6;
    useWarmHeap();
    for (auto _ : state) {
        benchmark::DoNotOptimize(qUncompress(body).size());
    }
    state.counters["peak_MiB"] = peak;
    state.counters["cold_ms"] = coldMs;
}

// The crafted frames, each built on its first use, by name. Each fits the 8 MiB frame
// limit (frame_KiB shows its size).
const QByteArray &cachedFrame(const char *name)
{
    constexpr qsizetype ClientBound = NetworkMessage::MaxUncompressedClientArgsSize;
    static const QHash<QByteArray, std::function<QByteArray()>> builders = {
        {"LoginRefused", [] { return loginRefused(); }},
        {"LogoutRefused", [] { return logoutRefused(); }},
        {"LoginPadded", [] { return loginPadded(); }},
        {"Handshake33MTypes", [] { return handshakeTypeList(33000000); }},
        {"Handshake4096Types", [] { return handshakeTypeList(4096); }},
        {"InitConnectionNestedLists", [] { return initConnectionNested(); }},
        {"PlainFrameOfBools", [] { return plainBools(); }},
        {"ChartResponseWithLargeMap", [] { return chartWithLargeUserMap(); }},
        {"LoginLongName64M", [] { return loginWithLongName(UnpackedBytes); }},
        {"LoginLongName8M", [] { return loginWithLongName(ClientBound); }},
        {"AttachmentChunk64M", [] { return attachmentChunk(UnpackedBytes); }},
        {"AttachmentChunk8M", [] { return attachmentChunk(ClientBound); }},
        {"AttachmentsPackedIds64M", [] { return attachmentsByPackedIds(UnpackedBytes); }},
        {"AttachmentsPackedIds8M", [] { return attachmentsByPackedIds(ClientBound); }},
        {"UsersByIdList64M", [] { return usersByIdList(UnpackedBytes); }},
        {"UsersByIdList8M", [] { return usersByIdList(ClientBound); }},
        {"UsersByIdListAtTheIdBound",
            [] { return usersByIdList(16 + 8 * client_server_protocol_impl::EntityIdArgs::MaxIdCount); }},
        {"ReadTimestamps64M", [] { return readTimestamps(UnpackedBytes); }},
        {"ReadTimestamps8M", [] { return readTimestamps(ClientBound); }},
        {"BundleMap64M", [] { return fittingFrame(bundleMap, UnpackedBytes); }},
        {"BundleMap8M", [] { return fittingFrame(bundleMap, ClientBound); }},
        {"ImportEmptyRecords64M", [] { return importEmptyRecords(UnpackedBytes); }},
        {"ImportEmptyRecords8M", [] { return importEmptyRecords(ClientBound); }},
        {"ImportLongNames8M", [] { return importLongNames(ClientBound); }},
        {"ProfileEmptyPhoneNumbers64M", [] { return profileOfEmptyPhoneNumbers(UnpackedBytes); }},
        {"ProfileEmptyPhoneNumbers8M", [] { return profileOfEmptyPhoneNumbers(ClientBound); }},
    };
    static QHash<QByteArray, QByteArray> frames;
    const QByteArray key(name);
    if (!frames.contains(key)) {
        frames.insert(key, builders.value(key)());
    }
    return *frames.constFind(key);
}

void BM_ProtocolDecodingCost(benchmark::State &state, const char *frameName, NetworkMessage::Sender sender)
{
    runDecode(state, cachedFrame(frameName), sender);
}

void BM_ProtocolDecodingCost_BaselineInflate(benchmark::State &state, const char *frameName)
{
    runInflate(state, cachedFrame(frameName));
}

#define SORBEL_DECODING_COST(frameName) \
    BENCHMARK_CAPTURE(BM_ProtocolDecodingCost, AnyPeer_##frameName, #frameName, NetworkMessage::Sender::AnyPeer) \
        ->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(BM_ProtocolDecodingCost, Client_##frameName, #frameName, NetworkMessage::Sender::Client) \
        ->Unit(benchmark::kMillisecond)

SORBEL_DECODING_COST(LoginRefused);
SORBEL_DECODING_COST(LogoutRefused);
SORBEL_DECODING_COST(LoginPadded);
SORBEL_DECODING_COST(Handshake33MTypes);
SORBEL_DECODING_COST(Handshake4096Types);
SORBEL_DECODING_COST(InitConnectionNestedLists);
SORBEL_DECODING_COST(PlainFrameOfBools);
SORBEL_DECODING_COST(ChartResponseWithLargeMap);
SORBEL_DECODING_COST(LoginLongName64M);
SORBEL_DECODING_COST(LoginLongName8M);
SORBEL_DECODING_COST(AttachmentChunk64M);
SORBEL_DECODING_COST(AttachmentChunk8M);
SORBEL_DECODING_COST(AttachmentsPackedIds64M);
SORBEL_DECODING_COST(AttachmentsPackedIds8M);
SORBEL_DECODING_COST(UsersByIdList64M);
SORBEL_DECODING_COST(UsersByIdList8M);
SORBEL_DECODING_COST(UsersByIdListAtTheIdBound);
SORBEL_DECODING_COST(ReadTimestamps64M);
SORBEL_DECODING_COST(ReadTimestamps8M);
SORBEL_DECODING_COST(BundleMap64M);
SORBEL_DECODING_COST(BundleMap8M);
SORBEL_DECODING_COST(ImportEmptyRecords64M);
SORBEL_DECODING_COST(ImportEmptyRecords8M);
SORBEL_DECODING_COST(ImportLongNames8M);
SORBEL_DECODING_COST(ProfileEmptyPhoneNumbers64M);
SORBEL_DECODING_COST(ProfileEmptyPhoneNumbers8M);
BENCHMARK_CAPTURE(BM_ProtocolDecodingCost_BaselineInflate, LoginBody, "LoginRefused")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProtocolDecodingCost_BaselineInflate, HandshakeBody, "Handshake33MTypes")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProtocolDecodingCost_BaselineInflate, ChartBody, "ChartResponseWithLargeMap")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProtocolDecodingCost_BaselineInflate, ClientBoundChunkBody, "AttachmentChunk8M")
    ->Unit(benchmark::kMillisecond);

#undef SORBEL_DECODING_COST

} // namespace protocol_decoding_cost_benchmark
