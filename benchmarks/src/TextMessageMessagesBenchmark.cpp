// Text message messages through the wire form (encoding with toByteArray, decoding with
// createFromByteArray), beside the bare TextMessageSerializer on the same messages: the cost
// the message classes, the argument list around the payload and the class table add.
//   - a TextMessagesResponse of about 6,300 messages of 1,000 characters, filling its
//     7,549,747-byte element to just below the cap;
//   - a TextMessageCreatedEvent of one message.
#include "TextMessage.h"
#include "TextMessageSet.h"
#include "core/NetworkMessage.h"
#include "core/TextMessageSerializer.h"
#include "text_message/create/TextMessageCreatedEvent.h"
#include "text_message/sync/TextMessagesResponse.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace {

TextMessage benchmarkTextMessage(qint64 id)
{
    // About 1,000 bytes of text, as a long chat message.
    return TextMessage(id, 2, 3, 0, TextMessageType::Regular, TextMarkupType::TextMarkdown,
        QString(1000, QLatin1Char('a' + id % 26)), TextMessageProperties(), 1700000000000 + id,
        1700000000000 + id);
}

// As many such messages as the response's element holds: the set fills it to just below
// its cap, so nothing is left out.
TextMessageSet cappedTextMessages()
{
    QList<TextMessage> list;
    for (int i = 1; i <= 8000; ++i) {
        list << benchmarkTextMessage(i);
    }
    int fitting = 0;
    client_server_protocol::TextMessageSerializer::toByteArray(
        TextMessageSet(list), client_server_protocol::TextMessagesResponse::MaxTextMessagesSize, &fitting);
    return TextMessageSet(list.first(fitting));
}

void BM_TextMessagesResponseWireRoundTrip(benchmark::State &state)
{
    const TextMessageSet textMessages = cappedTextMessages();
    const client_server_protocol::TextMessagesResponse response(7, textMessages);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray wire = response.toByteArray(false);
        const std::unique_ptr<client_server_protocol::NetworkMessage> decoded(
            client_server_protocol::NetworkMessage::createFromByteArray(wire));
        benchmark::DoNotOptimize(decoded.get());
        bytes = wire.size();
    }
    state.counters["wire_bytes"] = double(bytes);
    state.counters["messages"] = double(textMessages.size());
    state.SetItemsProcessed(state.iterations() * textMessages.size());
}
BENCHMARK(BM_TextMessagesResponseWireRoundTrip)->Unit(benchmark::kMillisecond);

void BM_TextMessageSetSerializerRoundTrip(benchmark::State &state)
{
    const TextMessageSet textMessages = cappedTextMessages();
    for (auto _ : state) {
        const QByteArray bytes = client_server_protocol::TextMessageSerializer::toByteArray(
            textMessages, client_server_protocol::TextMessagesResponse::MaxTextMessagesSize);
        TextMessageSet decoded;
        const bool ok = client_server_protocol::TextMessageSerializer::fromByteArray(bytes, &decoded);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations() * textMessages.size());
}
BENCHMARK(BM_TextMessageSetSerializerRoundTrip)->Unit(benchmark::kMillisecond);

void BM_TextMessageCreatedEventWireRoundTrip(benchmark::State &state)
{
    const client_server_protocol::TextMessageCreatedEvent event(benchmarkTextMessage(42));
    for (auto _ : state) {
        const QByteArray wire = event.toByteArray(false);
        const std::unique_ptr<client_server_protocol::NetworkMessage> decoded(
            client_server_protocol::NetworkMessage::createFromByteArray(wire));
        benchmark::DoNotOptimize(decoded.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextMessageCreatedEventWireRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_TextMessageSerializerRoundTrip(benchmark::State &state)
{
    const TextMessage textMessage = benchmarkTextMessage(42);
    for (auto _ : state) {
        const QByteArray bytes = client_server_protocol::TextMessageSerializer::toByteArray(textMessage);
        TextMessage decoded;
        const bool ok = client_server_protocol::TextMessageSerializer::fromByteArray(bytes, &decoded);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextMessageSerializerRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace
