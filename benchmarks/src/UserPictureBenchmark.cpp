// User pictures of a phone camera's size (12 megapixels, JPEG of about 4 MB; and a PNG of 3
// megapixels) through their request handlers, timed on the main thread:
//
// - Setting the picture: the handler's turn (the stored bytes and the change event) and the
//   commit of its turn, beside reading the stored picture back from the engine.
// - The thumbnails of one user whose thumbnail is not made yet (as after a change of the
//   picture): the handler's turn on the main thread (main_thread_ms, and its CPU time) and the
//   time until the answer reaches the handler's thread (answer_ms), beside making the same
//   thumbnail directly on the calling thread.
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "EngineImpl.h"
#include "NetworkMessageProcessor.h"
#include "RequestHandler.h"
#include "UserPictureEngine.h"
#include "UserThumbnail.h"
#include "impl/UserPictureEngineImpl.h"
#include "user_picture/SetUserPictureRequest.h"
#include "user_picture/UserThumbnailsRequest.h"
#include "user_picture/UserThumbnailsResponse.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace user_picture_benchmark {

constexpr qint64 PictureUserId = 2;
constexpr qint64 RequesterUserId = 1;

// A photograph-like picture: smooth gradients with fine noise, so that the encoder cannot make
// it small.
QByteArray photo(int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = int(random.bounded(48));
            line[x] = qRgb((x * 255 / width + noise) & 0xff, (y * 255 / height + noise) & 0xff,
                ((x + y) * 255 / (width + height) + noise) & 0xff);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

const QByteArray &jpegPhoto()
{
    static const QByteArray bytes = photo(4032, 3024, "JPEG");
    return bytes;
}

const QByteArray &pngPhoto()
{
    static const QByteArray bytes = photo(2048, 1536, "PNG");
    return bytes;
}

const QByteArray &pictureOfKind(int kind)
{
    return kind == 0 ? jpegPhoto() : pngPhoto();
}

struct PictureWorld : benchmark_support::BenchmarkServerWorld
{
    PictureWorld()
        : BenchmarkServerWorld(QStringLiteral("pictures.db"), Sync::Full)
    {
        benchmark_support::ensureApplication();
        createServer(Dispatch::ByBenchmark);
        createMembersWithPasswords(3);
    }

    UserPictureEngine *pictures() { return engine->userPictureEngine(); }
};

PictureWorld &pictureWorld()
{
    static PictureWorld world;
    return world;
}

// Starts the request's handler on the main thread; the time its turn took and the time until
// its answer came (the handler's thread turns its event loop for an answer made elsewhere).
struct HandlerTimes
{
    double turnMs = 0;
    // The main thread's CPU time in the handler's turn.
    double turnCpuMs = 0;
    double answerMs = 0;
    client_server_protocol::Response *response = nullptr;
};

HandlerTimes runHandler(PictureWorld &w, const client_server_protocol::Request &request)
{
    HandlerTimes times;
    RequestHandler *handler = w.processor->createRequestHandler(request, RequesterUserId, QByteArray());
    QObject::connect(handler, &RequestHandler::responseCreated, handler,
        [&times](client_server_protocol::Response *response) { times.response = response; });
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 cpuBefore = benchmark_support::threadCpuNs();
    handler->startAndDeleteLater();
    times.turnCpuMs = double(benchmark_support::threadCpuNs() - cpuBefore) / 1e6;
    times.turnMs = double(elapsed.nsecsElapsed()) / 1e6;
    benchmark_support::spinUntil([&times] { return times.response != nullptr; }, 60000, 1);
    times.answerMs = double(elapsed.nsecsElapsed()) / 1e6;
    return times;
}

void BM_SetUserPictureOfAPhoto(benchmark::State &state)
{
    PictureWorld &w = pictureWorld();
    const QByteArray &bytes = pictureOfKind(int(state.range(0)));
    state.SetLabel(state.range(0) == 0 ? "12 MP JPEG" : "3 MP PNG");
    double turnMs = 0;
    double turnCpuMs = 0;
    double commitMs = 0;
    double readBackMs = 0;
    for (auto _ : state) {
        const client_server_protocol::SetUserPictureRequest request(
            1, PictureUserId, bytes, UserPictureProperties());
        HandlerTimes times = runHandler(w, request);
        delete times.response;
        turnMs += times.turnMs;
        turnCpuMs += times.turnCpuMs;
        QElapsedTimer elapsed;
        elapsed.start();
        benchmark_support::commitTurn(w.storage);
        commitMs += double(elapsed.nsecsElapsed()) / 1e6;
        elapsed.restart();
        benchmark::DoNotOptimize(w.pictures()->userPictureByUserId(PictureUserId).imageData().size());
        readBackMs += double(elapsed.nsecsElapsed()) / 1e6;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double iterations = double(qMax<benchmark::IterationCount>(1, state.iterations()));
    state.counters["picture_kB"] = double(bytes.size()) / 1024.0;
    state.counters["handler_turn_ms"] = turnMs / iterations;
    state.counters["handler_turn_cpu_ms"] = turnCpuMs / iterations;
    state.counters["commit_ms"] = commitMs / iterations;
    state.counters["baseline_read_back_ms"] = readBackMs / iterations;
}
BENCHMARK(BM_SetUserPictureOfAPhoto)
    ->Arg(0)
    ->Arg(1)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_UserThumbnailOfAFreshPhoto(benchmark::State &state)
{
    PictureWorld &w = pictureWorld();
    const QByteArray &bytes = pictureOfKind(int(state.range(0)));
    state.SetLabel(state.range(0) == 0 ? "12 MP JPEG" : "3 MP PNG");
    w.pictures()->createOrUpdateUserPicture(PictureUserId, bytes, UserPictureProperties());
    benchmark_support::commitTurn(w.storage);
    auto *pictureEngine = static_cast<engine_impl::UserPictureEngineImpl *>(w.pictures());
    double turnMs = 0;
    double turnCpuMs = 0;
    double answerMs = 0;
    double directMs = 0;
    double directCpuMs = 0;
    qsizetype thumbnailSize = 0;
    for (auto _ : state) {
        pictureEngine->dropThumbnails();
        HandlerTimes times = runHandler(w,
            client_server_protocol::UserThumbnailsRequest(1, FlatSet<qint64>(QList<qint64> {PictureUserId})));
        thumbnailSize = static_cast<client_server_protocol::UserThumbnailsResponse *>(times.response)
                            ->userThumbnails()
                            .value(PictureUserId)
                            .size();
        delete times.response;
        turnMs += times.turnMs;
        turnCpuMs += times.turnCpuMs;
        answerMs += times.answerMs;
        QElapsedTimer elapsed;
        elapsed.start();
        const qint64 cpuBefore = benchmark_support::threadCpuNs();
        benchmark::DoNotOptimize(UserThumbnail::fromImageData(bytes).size());
        directCpuMs += double(benchmark_support::threadCpuNs() - cpuBefore) / 1e6;
        directMs += double(elapsed.nsecsElapsed()) / 1e6;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double iterations = double(qMax<benchmark::IterationCount>(1, state.iterations()));
    state.counters["picture_kB"] = double(bytes.size()) / 1024.0;
    state.counters["thumbnail_bytes"] = double(thumbnailSize);
    state.counters["main_thread_ms"] = turnMs / iterations;
    state.counters["main_thread_cpu_ms"] = turnCpuMs / iterations;
    state.counters["answer_ms"] = answerMs / iterations;
    state.counters["baseline_direct_thumbnail_ms"] = directMs / iterations;
    state.counters["baseline_direct_thumbnail_cpu_ms"] = directCpuMs / iterations;
}
BENCHMARK(BM_UserThumbnailOfAFreshPhoto)
    ->Arg(0)
    ->Arg(1)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace user_picture_benchmark
