// ArgList hot paths: writing, parsing and reading a list of 100,000 elements of mixed kinds,
// the shape of a large history-synchronisation message.
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>
#include <QString>

namespace {

// A multiple of KindCount, so every kind occurs equally often, 12,500 times, and an index that
// wraps at the end of the list keeps its kind.
constexpr qsizetype ElementCount = 100000;
// Must match the number of cases in the switch of mixedList and in those of the two read
// benchmarks. The default case takes kind 7.
constexpr int KindCount = 8;

ArgList nestedSample()
{
    ArgList inner;
    inner.appendInt64(42);
    inner.appendString(QStringLiteral("inner"));
    return inner;
}

// Element i has kind i % KindCount.
ArgList mixedList()
{
    const QString text = QStringLiteral("message text");
    const QByteArray bytes(16, '\x5A');
    const QList<qint64> ids {1, 2, 3, 4};
    const ArgList nested = nestedSample();
    ArgList list;
    for (qsizetype i = 0; i < ElementCount; ++i) {
        switch (i % KindCount) {
        case 0:
            // Here i is a multiple of 8, so the value is true for 0, 24, 48 and so on, and false
            // for 8 and 16.
            list.appendBool(i % 3 == 0);
            break;
        case 1:
            list.appendInt32(qint32(i));
            break;
        case 2:
            // The factor pushes later values beyond 32 bits: i = 10 gives 10,000,030, while i =
            // 99,994 gives 99,994,299,982.
            list.appendInt64(i * 1000003LL);
            break;
        case 3:
            list.appendString(text);
            break;
        case 4:
            list.appendByteArray(bytes);
            break;
        case 5:
            list.appendInt64List(ids);
            break;
        case 6:
            list.appendDouble(double(i) / 7.0);
            break;
        default:
            list.appendArgList(nested);
            break;
        }
    }
    return list;
}

// Each iteration builds the whole list anew and then serialises it, so the time covers the append
// calls as well as toByteArray.
void BM_ArgListWrite(benchmark::State &state)
{
    for (auto _ : state) {
        ArgList list = mixedList();
        // The temporary byte array lives until the end of this statement, so the pointer is still
        // valid when it is consumed.
        benchmark::DoNotOptimize(list.toByteArray().constData());
    }
    state.SetItemsProcessed(state.iterations() * ElementCount);
}
BENCHMARK(BM_ArgListWrite)->Unit(benchmark::kMillisecond);

void BM_ArgListParse(benchmark::State &state)
{
    // Building and serialising happen before the loop, which leaves only the parsing to be timed.
    const QByteArray bytes = mixedList().toByteArray();
    for (auto _ : state) {
        ArgList list;
        const bool ok = ArgList::fromByteArray(bytes, &list);
        benchmark::DoNotOptimize(ok);
        // The size check also catches a parse that reports success but yields too few or too many
        // elements.
        if (!ok || list.size() != ElementCount)
            state.SkipWithError("parse failed");
    }
    state.SetItemsProcessed(state.iterations() * ElementCount);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ArgListParse)->Unit(benchmark::kMillisecond);

// Every element read by its index with the getter of its kind.
void BM_ArgListIndexedRead(benchmark::State &state)
{
    ArgList list;
    // The round trip through bytes makes the getters work on a parsed list instead of one built by
    // appending.
    ArgList::fromByteArray(mixedList().toByteArray(), &list);
    for (auto _ : state) {
        qint64 sum = 0;
        bool ok = true;
        for (qsizetype i = 0; i < list.size(); ++i) {
            // The kind follows from the index alone, so these cases must stay in the same order as
            // those in mixedList.
            switch (i % KindCount) {
            case 0: {
                bool v = false;
                // The compound assignment does not short-circuit: the getter runs even when an
                // earlier read has failed, so each pass does the same work.
                ok &= list.getBool(i, &v);
                sum += v;
                break;
            }
            case 1: {
                qint32 v = 0;
                ok &= list.getInt32(i, &v);
                sum += v;
                break;
            }
            case 2: {
                qint64 v = 0;
                ok &= list.getInt64(i, &v);
                sum += v;
                break;
            }
            case 3: {
                QString v;
                ok &= list.getString(i, &v);
                sum += v.size();
                break;
            }
            case 4: {
                QByteArray v;
                ok &= list.getByteArray(i, &v);
                sum += v.size();
                break;
            }
            case 5: {
                QList<qint64> v;
                ok &= list.getInt64List(i, &v);
                sum += v.size();
                break;
            }
            case 6: {
                double v = 0;
                ok &= list.getDouble(i, &v);
                // The cast drops the fraction: element 6 holds 6/7 and adds 0, element 14 holds
                // 2.0 and adds 2.
                sum += qint64(v);
                break;
            }
            default: {
                ArgList v;
                ok &= list.getArgList(i, &v);
                sum += v.size();
                break;
            }
            }
        }
        // Consuming the sum keeps the compiler from discarding the reads that feed it.
        benchmark::DoNotOptimize(sum);
        if (!ok)
            state.SkipWithError("read failed");
    }
    // Items are elements, not whole lists, so the rates of the list benchmarks can be compared
    // with each other.
    state.SetItemsProcessed(state.iterations() * ElementCount);
}
BENCHMARK(BM_ArgListIndexedRead)->Unit(benchmark::kMillisecond);

// Random access to single elements: one index look-up, no walk over earlier elements.
void BM_ArgListRandomAccessInt64(benchmark::State &state)
{
    const ArgList list = mixedList();
    // The first index of kind 2, the kind that mixedList writes as a 64-bit integer.
    qsizetype i = 2;
    for (auto _ : state) {
        qint64 v = 0;
        benchmark::DoNotOptimize(list.getInt64(i, &v));
        benchmark::DoNotOptimize(v);
        // The step of 56 and the list size are both multiples of 8, so the index stays on kind 2
        // even when it wraps: 99,962 + 56 becomes 18, and 18 % 8 is 2. All 12,500 elements of that
        // kind are visited before an index repeats.
        i = (i + 7 * KindCount) % ElementCount;
    }
}
BENCHMARK(BM_ArgListRandomAccessInt64);

// The decoder's path: parse the bytes and read every element in order with ArgReader.
void BM_ArgReaderSequentialRead(benchmark::State &state)
{
    const QByteArray bytes = mixedList().toByteArray();
    for (auto _ : state) {
        // The reader is constructed inside the loop, so parsing is part of the time here, unlike
        // in the indexed read.
        ArgReader reader(bytes);
        qint64 sum = 0;
        while (reader.hasNext()) {
            // The index is taken before the read that moves past the element. Each case reads
            // exactly one element, which keeps index and kind in step.
            switch (reader.nextIndex() % KindCount) {
            case 0:
                sum += reader.readBool();
                break;
            case 1:
                sum += reader.readInt32();
                break;
            case 2:
                sum += reader.readInt64();
                break;
            case 3:
                sum += reader.readString().size();
                break;
            case 4:
                sum += reader.readByteArray().size();
                break;
            case 5:
                sum += reader.readInt64List().size();
                break;
            case 6:
                sum += qint64(reader.readDouble());
                break;
            default:
                sum += reader.readArgList().size();
                break;
            }
        }
        benchmark::DoNotOptimize(sum);
        // The read calls return plain values without a status, so failure is checked once, after
        // the last element.
        if (reader.hasError())
            state.SkipWithError("read failed");
    }
    state.SetItemsProcessed(state.iterations() * ElementCount);
}
BENCHMARK(BM_ArgReaderSequentialRead)->Unit(benchmark::kMillisecond);

} // namespace
