// The copy of an uploaded 64 MiB part into the attachment store, as the upload routes do it:
// AttachmentFileCopier on the global thread pool (a temporary file beside the target, its data
// synced, then renamed into place), beside QFile::copy on the calling thread, the plain copy
// that would hold up the event loop for its whole length. Wall time per copy for both, and
// "caller_ms": how long the calling (event-loop) thread was busy with it.
#include "BenchmarkSupport.h"

#include "impl/upload/AttachmentFileCopier.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr qint64 uploadCopyBenchmarkSize = 64 * 1024 * 1024;

QString uploadCopyBenchmarkSource(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("part"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        QByteArray block(1024 * 1024, 'p');
        for (qint64 written = 0; written < uploadCopyBenchmarkSize; written += block.size())
            file.write(block);
    }
    return path;
}

void BM_UploadCopy_AttachmentFileCopier(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    QTemporaryDir folder;
    const QString source = uploadCopyBenchmarkSource(folder);
    double callerMs = 0;
    int copies = 0;
    for (auto _ : state) {
        const QString target = folder.filePath(QStringLiteral("store/ab/cd/target%1").arg(copies++));
        QElapsedTimer wall;
        wall.start();
        bool isDone = false;
        bool isOk = false;
        http_request_processor_impl::AttachmentFileCopier copier(source, target, nullptr);
        QObject::connect(&copier, &http_request_processor_impl::AttachmentFileCopier::finished,
            [&](bool ok, const QString &) {
                isDone = true;
                isOk = ok;
            });
        QElapsedTimer caller;
        caller.start();
        copier.start();
        callerMs += caller.nsecsElapsed() / 1e6;
        while (!isDone)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        if (!isOk) {
            state.SkipWithError("copy failed");
            return;
        }
        QFile::remove(target);
    }
    state.SetBytesProcessed(state.iterations() * uploadCopyBenchmarkSize);
    state.counters["caller_ms"] = callerMs / double(state.iterations());
}

void BM_UploadCopy_QFileCopyOnCaller(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    QTemporaryDir folder;
    const QString source = uploadCopyBenchmarkSource(folder);
    double callerMs = 0;
    int copies = 0;
    for (auto _ : state) {
        const QString target = folder.filePath(QStringLiteral("target%1").arg(copies++));
        QElapsedTimer wall;
        wall.start();
        if (!QFile::copy(source, target)) {
            state.SkipWithError("copy failed");
            return;
        }
        const double elapsed = wall.nsecsElapsed() / 1e6;
        callerMs += elapsed;
        state.SetIterationTime(elapsed / 1e3);
        QFile::remove(target);
    }
    state.SetBytesProcessed(state.iterations() * uploadCopyBenchmarkSize);
    state.counters["caller_ms"] = callerMs / double(state.iterations());
}

} // namespace

BENCHMARK(BM_UploadCopy_AttachmentFileCopier)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_UploadCopy_QFileCopyOnCaller)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
