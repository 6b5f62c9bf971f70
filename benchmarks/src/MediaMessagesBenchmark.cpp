// The relay's per-datagram and per-frame message work, beside the same elements in plain
// argument lists and the bare frame serialisers, in the same run:
//   - a TransmitOpusFrameCommand and a TransmitAudioFrameCommand with a 160-byte frame,
//     decoded from the wire form through the class table, the event built from the decoded
//     frame and encoded (what the UDP relay does for each receiver of a datagram);
//   - an SvcVideoFrameEvent of three layers (4, 16 and 64 KiB) encoded for 10 receivers,
//     each with its own event id;
//   - a TransmitSvcVideoFrameRequest of the same frame decoded from the wire form.
// The plain baseline reads and writes the messages' elements with ArgList getters and
// appenders and frames them with the type code by hand; the frame inside goes through the
// bare serialiser, as in the messages. The serialiser alone is measured as well.
//
// The SVC encodings keep three buffers of about 84 KiB alive at once; with glibc's default
// trim and top-pad settings the heap top may then grow and shrink (brk) on every event, which
// costs milliseconds on some virtual machines. Compare runs made with the same allocator
// settings, e.g. GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456:glibc.malloc.top_pad=67108864.
#include "OldSorbelAudioFrame.h"
#include "SorbelAudioFrame.h"
#include "SvcVideoFrame.h"
#include "SvcVideoFrameLayer.h"
#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"
#include "impl/OldSorbelAudioFrameSerializer.h"
#include "impl/SorbelAudioFrameSerializer.h"
#include "impl/SvcVideoFrameSerializer.h"
#include "serialization/ArgList.h"
#include "video/SvcVideoFrameEvent.h"
#include "video/TransmitSvcVideoFrameRequest.h"
#include "voip/AudioFrameEvent.h"
#include "voip/OpusFrameEvent.h"
#include "voip/TransmitAudioFrameCommand.h"
#include "voip/TransmitOpusFrameCommand.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QSize>
#include <QtEndian>

#include <memory>

namespace {

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol_impl::OldSorbelAudioFrameSerializer;
using client_server_protocol_impl::SorbelAudioFrameSerializer;
using client_server_protocol_impl::SvcVideoFrameSerializer;

// An encoded audio frame of 20 ms.
constexpr qsizetype MediaAudioFrameSize = 160;
constexpr qint64 MediaSenderUserId = 3;
constexpr qint32 MediaChannelId = 17;
constexpr int MediaSvcReceiverCount = 10;

// The same size and seed give the same bytes, so benchmarks that are compared with each other work
// on equal frames. The array can start uninitialised because the loop writes each byte; a size of
// 0 gives an empty array.
QByteArray mediaPayload(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        // The sum is cut to 8 bits: with seed 'a' (97) the bytes run 97, 104, 111, and at i = 23
        // the sum 258 becomes 2. As 7 and 256 share no factor, the pattern repeats only after 256
        // bytes.
        bytes[i] = char(seed + i * 7);
    }
    return bytes;
}

// Each layer doubles the width and height of the one before and carries four times its bytes,
// together 86,016 bytes of payload. The original size equals that of the largest layer.
SvcVideoFrame mediaSvcFrame()
{
    return SvcVideoFrame(41, true,
        {SvcVideoFrameLayer(QSize(320, 180), 1, mediaPayload(4 * 1024, 'a')),
            SvcVideoFrameLayer(QSize(640, 360), 2, mediaPayload(16 * 1024, 'b')),
            SvcVideoFrameLayer(QSize(1280, 720), 3, mediaPayload(64 * 1024, 'c'))},
        QSize(1280, 720));
}

// The wire form written by hand: the 16-bit type code and the argument bytes.
QByteArray mediaWire(NetworkMessageType::Value type, const ArgList &args)
{
    QByteArray bytes(2, Qt::Uninitialized);
    // Written low byte first whatever the machine's byte order: a code of 0x0102 would become the
    // bytes 02 01. This fills both bytes left uninitialised above.
    qToLittleEndian(quint16(type), bytes.data());
    return bytes + args.toByteArray();
}

// The argument bytes of a wire form, parsed as the decoder does after the type code.
bool mediaParseWire(const QByteArray &wire, ArgList *args)
{
    // The length check must come first, since sliced(2) needs at least two bytes; exactly two
    // leave an empty argument array. The type code is skipped and not compared, so the caller must
    // know which message it holds.
    return wire.size() >= 2 && ArgList::fromByteArray(wire.sliced(2), args);
}

// --- Opus frames: the newer audio messages

void BM_MediaOpusRelayMessages(benchmark::State &state)
{
    // Encoded once before the loop, so the sender's work is not timed. The plain baseline starts
    // from the same datagram, where 5 is element 0, the room id, and the frame is element 1.
    const QByteArray datagram = client_server_protocol::TransmitOpusFrameCommand(
        5, SorbelAudioFrame(mediaPayload(MediaAudioFrameSize, 'o'), 7, 960))
                                    .toByteArray(false);
    for (auto _ : state) {
        const std::unique_ptr<NetworkMessage> decoded(NetworkMessage::createFromByteArray(datagram));
        // A null from the decoder stays null through dynamic_cast, so the one check below covers
        // both a failed decoding and a message of another type.
        const auto *command
            = dynamic_cast<const client_server_protocol::TransmitOpusFrameCommand *>(decoded.get());
        if (command == nullptr) {
            state.SkipWithError("decoding failed");
            return;
        }
        // The command is the decoded message itself under its own type, so that message must live
        // until its frame has been used here. It is freed at the end of each pass, inside the
        // timing.
        const client_server_protocol::OpusFrameEvent event(
            MediaSenderUserId, MediaChannelId, command->audioFrame());
        const QByteArray out = event.toByteArray(true);
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MediaOpusRelayMessages);

// The same relay step without the message classes: its distance from BM_MediaOpusRelayMessages
// shows what they cost. The frame is still parsed and written again, not passed on as raw bytes.
void BM_MediaOpusRelayPlainArgList(benchmark::State &state)
{
    const QByteArray datagram = client_server_protocol::TransmitOpusFrameCommand(
        5, SorbelAudioFrame(mediaPayload(MediaAudioFrameSize, 'o'), 7, 960))
                                    .toByteArray(false);
    for (auto _ : state) {
        ArgList command;
        qint64 roomId = 0;
        QByteArray frameBytes;
        SorbelAudioFrame frame;
        // The steps depend on each other from left to right: the getters need the parsed list, and
        // the serialiser needs frameBytes. The return is needed because SkipWithError does not
        // leave the loop by itself.
        if (!mediaParseWire(datagram, &command) || !command.getInt64(0, &roomId)
            || !command.getByteArray(1, &frameBytes)
            || !SorbelAudioFrameSerializer::fromByteArray(frameBytes, &frame)) {
            state.SkipWithError("parsing failed");
            return;
        }
        benchmark::DoNotOptimize(roomId);
        ArgList event;
        event.appendInt64(MediaSenderUserId);
        event.appendInt32(MediaChannelId);
        event.appendByteArray(SorbelAudioFrameSerializer::toByteArray(frame));
        const QByteArray out = mediaWire(NetworkMessageType::OpusFrameEvent, event);
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MediaOpusRelayPlainArgList);

// The floor for the two relay benchmarks above: one parse and one write of the bare frame, with no
// type code, room, sender or channel around it.
void BM_MediaOpusFrameSerializer(benchmark::State &state)
{
    const QByteArray frameBytes = SorbelAudioFrameSerializer::toByteArray(
        SorbelAudioFrame(mediaPayload(MediaAudioFrameSize, 'o'), 7, 960));
    for (auto _ : state) {
        SorbelAudioFrame frame;
        if (!SorbelAudioFrameSerializer::fromByteArray(frameBytes, &frame)) {
            state.SkipWithError("parsing failed");
            return;
        }
        const QByteArray out = SorbelAudioFrameSerializer::toByteArray(frame);
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MediaOpusFrameSerializer);

// --- Older audio frames: the fixed 23-byte header

void BM_MediaOldAudioRelayMessages(benchmark::State &state)
{
    // This command carries no room id: the frame is its element 0, not element 1 as in the Opus
    // command, and the plain baseline below reads it from there.
    const QByteArray datagram = client_server_protocol::TransmitAudioFrameCommand(
        OldSorbelAudioFrame(mediaPayload(MediaAudioFrameSize, 'p'), 7, 1700000000000))
                                    .toByteArray(false);
    for (auto _ : state) {
        const std::unique_ptr<NetworkMessage> decoded(NetworkMessage::createFromByteArray(datagram));
        const auto *command
            = dynamic_cast<const client_server_protocol::TransmitAudioFrameCommand *>(decoded.get());
        if (command == nullptr) {
            state.SkipWithError("decoding failed");
            return;
        }
        const client_server_protocol::AudioFrameEvent event(
            MediaSenderUserId, MediaChannelId, command->audioFrame());
        const QByteArray out = event.toByteArray(true);
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MediaOldAudioRelayMessages);

void BM_MediaOldAudioRelayPlainArgList(benchmark::State &state)
{
    const QByteArray datagram = client_server_protocol::TransmitAudioFrameCommand(
        OldSorbelAudioFrame(mediaPayload(MediaAudioFrameSize, 'p'), 7, 1700000000000))
                                    .toByteArray(false);
    for (auto _ : state) {
        ArgList command;
        QByteArray frameBytes;
        OldSorbelAudioFrame frame;
        if (!mediaParseWire(datagram, &command) || !command.getByteArray(0, &frameBytes)
            || !OldSorbelAudioFrameSerializer::fromByteArray(frameBytes, &frame)) {
            state.SkipWithError("parsing failed");
            return;
        }
        ArgList event;
        event.appendInt64(MediaSenderUserId);
        event.appendInt32(MediaChannelId);
        event.appendByteArray(OldSorbelAudioFrameSerializer::toByteArray(frame));
        const QByteArray out = mediaWire(NetworkMessageType::AudioFrameEvent, event);
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MediaOldAudioRelayPlainArgList);

void BM_MediaOldAudioFrameSerializer(benchmark::State &state)
{
    const QByteArray frameBytes = OldSorbelAudioFrameSerializer::toByteArray(
        OldSorbelAudioFrame(mediaPayload(MediaAudioFrameSize, 'p'), 7, 1700000000000));
    for (auto _ : state) {
        OldSorbelAudioFrame frame;
        if (!OldSorbelAudioFrameSerializer::fromByteArray(frameBytes, &frame)) {
            state.SkipWithError("parsing failed");
            return;
        }
        const QByteArray out = OldSorbelAudioFrameSerializer::toByteArray(frame);
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MediaOldAudioFrameSerializer);

// --- SVC video: one frame to 10 receivers, and the request it came in

void BM_MediaSvcEventTo10ReceiversMessages(benchmark::State &state)
{
    const SvcVideoFrame frame = mediaSvcFrame();
    // Runs on across passes: the first pass uses the ids 1 to 10, the second 11 to 20, so no two
    // events of a run are equal.
    qint64 eventId = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        for (int receiver = 0; receiver < MediaSvcReceiverCount; ++receiver) {
            // Each receiver's bytes hold an id of their own, so the event is built and encoded ten
            // times per pass. With 84 KiB of layers that is about 840 KiB of output.
            const client_server_protocol::SvcVideoFrameEvent event(++eventId, MediaSenderUserId, frame);
            const QByteArray out = event.toByteArray(true);
            benchmark::DoNotOptimize(out.constData());
            bytes += out.size();
        }
    }
    // An item is one encoded event, not one pass: 100 passes count as 1,000 items. The byte rate
    // likewise adds up the output for all receivers.
    state.SetItemsProcessed(state.iterations() * MediaSvcReceiverCount);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_MediaSvcEventTo10ReceiversMessages)->Unit(benchmark::kMicrosecond);

void BM_MediaSvcEventTo10ReceiversPlainArgList(benchmark::State &state)
{
    const SvcVideoFrame frame = mediaSvcFrame();
    qint64 eventId = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        for (int receiver = 0; receiver < MediaSvcReceiverCount; ++receiver) {
            // The frame is written out by hand here too, and inside the receiver loop, so the
            // baseline repeats this work for each receiver and does not share one encoding among
            // them.
            ArgList frameArgs;
            frameArgs.appendInt32(frame.sequenceNumber());
            frameArgs.appendBool(frame.isKeyFrame());
            frameArgs.appendInt32(qint32(frame.layers().size()));
            for (const SvcVideoFrameLayer &layer : frame.layers()) {
                frameArgs.appendSize(layer.size());
                frameArgs.appendInt32(layer.layerTag());
                frameArgs.appendByteArray(layer.encodedData());
            }
            frameArgs.appendSize(frame.originalSize());
            ArgList event;
            event.appendInt64(++eventId);
            event.appendInt64(MediaSenderUserId);
            // The frame goes in as one nested byte array, so the layer data passes through the
            // frame's list, the event's list and the final wire bytes.
            event.appendByteArray(frameArgs.toByteArray());
            const QByteArray out = mediaWire(NetworkMessageType::SvcVideoFrameEvent, event);
            benchmark::DoNotOptimize(out.constData());
            bytes += out.size();
        }
    }
    state.SetItemsProcessed(state.iterations() * MediaSvcReceiverCount);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_MediaSvcEventTo10ReceiversPlainArgList)->Unit(benchmark::kMicrosecond);

// Encodes the frame ten times per pass without event id, sender or type code, so its items compare
// directly with those of the two benchmarks above.
void BM_MediaSvcEventTo10ReceiversSerializer(benchmark::State &state)
{
    const SvcVideoFrame frame = mediaSvcFrame();
    qint64 bytes = 0;
    for (auto _ : state) {
        for (int receiver = 0; receiver < MediaSvcReceiverCount; ++receiver) {
            const QByteArray out = SvcVideoFrameSerializer::toByteArray(frame);
            benchmark::DoNotOptimize(out.constData());
            bytes += out.size();
        }
    }
    state.SetItemsProcessed(state.iterations() * MediaSvcReceiverCount);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_MediaSvcEventTo10ReceiversSerializer)->Unit(benchmark::kMicrosecond);

void BM_MediaSvcRequestDecodeMessages(benchmark::State &state)
{
    const QByteArray wire
        = client_server_protocol::TransmitSvcVideoFrameRequest(9, mediaSvcFrame()).toByteArray(true);
    for (auto _ : state) {
        // The message is also destroyed within each pass, so freeing it is part of the time. A
        // null check is enough here, as nothing is read from the message.
        const std::unique_ptr<NetworkMessage> decoded(NetworkMessage::createFromByteArray(wire));
        if (decoded == nullptr) {
            state.SkipWithError("decoding failed");
            return;
        }
        benchmark::DoNotOptimize(decoded.get());
    }
    state.SetItemsProcessed(state.iterations());
    // The input is the same in each pass, so its size times the passes gives the bytes read. That
    // size includes the type code and the request id.
    state.SetBytesProcessed(state.iterations() * wire.size());
}
BENCHMARK(BM_MediaSvcRequestDecodeMessages)->Unit(benchmark::kMicrosecond);

void BM_MediaSvcRequestDecodePlainArgList(benchmark::State &state)
{
    const QByteArray wire
        = client_server_protocol::TransmitSvcVideoFrameRequest(9, mediaSvcFrame()).toByteArray(true);
    for (auto _ : state) {
        ArgList request;
        qint32 requestId = 0;
        QByteArray frameBytes;
        SvcVideoFrame frame;
        // Element 0 is the request id, 9 here, and element 1 the frame as nested bytes, which the
        // bare serialiser then parses.
        if (!mediaParseWire(wire, &request) || !request.getInt32(0, &requestId)
            || !request.getByteArray(1, &frameBytes)
            || !SvcVideoFrameSerializer::fromByteArray(frameBytes, &frame)) {
            state.SkipWithError("parsing failed");
            return;
        }
        benchmark::DoNotOptimize(frame.layers().constData());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * wire.size());
}
BENCHMARK(BM_MediaSvcRequestDecodePlainArgList)->Unit(benchmark::kMicrosecond);

void BM_MediaSvcFrameParseSerializer(benchmark::State &state)
{
    const QByteArray frameBytes = SvcVideoFrameSerializer::toByteArray(mediaSvcFrame());
    for (auto _ : state) {
        SvcVideoFrame frame;
        if (!SvcVideoFrameSerializer::fromByteArray(frameBytes, &frame)) {
            state.SkipWithError("parsing failed");
            return;
        }
        benchmark::DoNotOptimize(frame.layers().constData());
    }
    state.SetItemsProcessed(state.iterations());
    // Counts the frame's bytes alone, without the type code and request id that the two decode
    // benchmarks include, so compare the times rather than the byte rates.
    state.SetBytesProcessed(state.iterations() * frameBytes.size());
}
BENCHMARK(BM_MediaSvcFrameParseSerializer)->Unit(benchmark::kMicrosecond);

} // namespace
