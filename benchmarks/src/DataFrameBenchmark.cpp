/*
 * Measures how fast DataFrame::readFrom() takes frames from a growing buffer, once with
 * well-formed frames and once with bytes that hold no frame. Both benchmarks build their stream
 * before timing starts and pass it through readStream(), whose read size sets how often the parser
 * is called.
 */
#include <benchmark/benchmark.h>

#include "DroppedLogLines.h"
#include "serialization/DataFrame.h"

#include <QRandomGenerator>

namespace {

// Feeds a stream in reads of the given size and takes every frame after each read, as a
// connection does.
qint64 readStream(const QByteArray &stream, int readSize)
{
    QByteArray buffer;
    qint64 frames = 0;
    for (qsizetype offset = 0; offset < stream.size(); offset += readSize) {
        // The last read may be shorter: 100 bytes in reads of 64 arrive as 64 and 36.
        buffer.append(
            QByteArrayView(stream).sliced(offset, qMin<qsizetype>(readSize, stream.size() - offset)));
        // One read can complete several frames or none; the bytes of an unfinished frame wait in
        // the buffer for the next read.
        while (!DataFrame::readFrom(&buffer, DataFrame::DefaultMaxDataLength).isNull()) {
            ++frames;
        }
    }
    return frames;
}

void DataFrameRead100000Frames(benchmark::State &state)
{
    const int payloadSize = int(state.range(0));
    QByteArray stream;
    const QByteArray frame = DataFrame(QByteArray(payloadSize, 'p')).toByteArray();
    for (int i = 0; i < 100000; ++i) {
        stream.append(frame);
    }
    for (auto _ : state) {
        const qint64 frames = readStream(stream, 16 * 1024);
        if (frames != 100000) {
            state.SkipWithError("frames lost");
        }
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    // Counts whole encoded frames, not the payload alone.
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(DataFrameRead100000Frames)->Arg(16)->Arg(200)->Arg(4096)->Unit(benchmark::kMillisecond);

void DataFrameRead8MiBGarbage(benchmark::State &state)
{
    const int readSize = int(state.range(0));
    QByteArray stream(8 * 1024 * 1024, Qt::Uninitialized);
    for (char &byte : stream) {
        // Letters that never form the signature.
        byte = char('a' + QRandomGenerator::global()->bounded(20));
    }
    {
        // Lives across the whole timed loop, so writing log lines about the garbage does not enter
        // the measurement.
        const benchmark_support::DroppedLogLines droppedLogLines;
        for (auto _ : state) {
            benchmark::DoNotOptimize(readStream(stream, readSize));
        }
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(DataFrameRead8MiBGarbage)->Arg(64)->Arg(1024)->Arg(16 * 1024)->Unit(benchmark::kMillisecond);

} // namespace
