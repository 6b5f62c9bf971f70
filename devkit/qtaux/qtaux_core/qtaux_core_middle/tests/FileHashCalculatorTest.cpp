/*
 * Tests file hashing at two levels. The calculator tests start work on the global thread pool and
 * turn the event loop until the signals arrive. The task tests call run() directly in the test
 * thread, so their slots can change the file or cancel the task at an exact point between blocks.
 * Both kinds collect the signals in a Recorder and compare the digest with one computed from the
 * same bytes in memory.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QThreadPool>

#include "concurrency/impl/SmartRunnableRegistry.h"
#include "file_hash_calculator/FileHashCalculator.h"
#include "file_hash_calculator/FileHashCalculatorTask.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

namespace {

constexpr qint64 mebibyte = 1024 * 1024;

// Bytes that differ from one mebibyte to the next, so that a misplaced block changes the digest.
QByteArray patternBytes(qint64 size)
{
    QByteArray unit(mebibyte, Qt::Uninitialized);
    for (qint64 i = 0; i < mebibyte; ++i) {
        // i * 131 alone repeats every 256 bytes; the i / 4099 term shifts the pattern as i grows,
        // so that neighbouring stretches differ too.
        unit[i] = static_cast<char>((i * 131 + i / 4099) & 0xff);
    }
    QByteArray bytes;
    bytes.reserve(size);
    for (qint64 n = 0; bytes.size() < size; ++n) {
        // The first byte of each mebibyte carries its index, which stays distinct for up to 256
        // MiB.
        unit[0] = static_cast<char>(n);
        // The last piece is cut to fit: 3 MiB + 7 takes three whole units and then 7 bytes.
        bytes.append(unit.constData(), qMin(mebibyte, size - bytes.size()));
    }
    return bytes;
}

QByteArray sha1(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

// What a calculator or task emitted, in order.
struct Recorder
{
    QList<std::pair<qint64, qint64>> progress;
    int finishedCount = 0;
    QByteArray result;
    QString errorString;

    // Works for calculator and task alike, as both have progress and finished signals of the same
    // form. The slots keep a plain pointer to this recorder, so it must outlive any delivery;
    // destroying context ends the connections.
    template<typename Emitter>
    void watch(Emitter *emitter, QObject *context, Qt::ConnectionType type = Qt::AutoConnection)
    {
        QObject::connect(
            emitter, &Emitter::progress, context,
            [this](qint64 processed, qint64 total) {
                progress.append({processed, total});
            },
            type);
        QObject::connect(
            emitter, &Emitter::finished, context,
            [this](const QByteArray &r, const QString &e) {
                ++finishedCount;
                result = r;
                errorString = e;
            },
            type);
    }
};

// Tells the id that the next task will get.
class ProbeTask : public SmartRunnable
{
protected:
    // Empty because the probe is never run; constructing it is enough to take an id.
    void runTask() override { }
};

} // namespace

TEST(FileHashCalculator, HashesFilesOnThePool)
{
    test_support::TemporaryFolder folder;
    // An empty file, a single byte, and a size that ends 7 bytes past a mebibyte yet stays within
    // one 10 MiB block.
    for (qint64 size : {qint64(0), qint64(1), 3 * mebibyte + 7}) {
        SCOPED_TRACE(size);
        const QByteArray content = patternBytes(size);
        const QString path = folder.writeFile(QStringLiteral("file-%1").arg(size), content);

        QObject context;
        Recorder recorder;
        // The QPointer turns null when the calculator is destroyed, which lets the test wait for
        // the self-deletion without touching a dead object.
        QPointer<FileHashCalculator> calculator = new FileHashCalculator(path);
        recorder.watch(calculator.data(), &context);
        calculator->startAndDeleteWhenFinished();
        ASSERT_TRUE(test_support::runEventLoopUntil([&] { return recorder.finishedCount > 0; }));

        EXPECT_EQ(recorder.result, sha1(content));
        EXPECT_EQ(recorder.result.size(), 20);
        EXPECT_EQ(recorder.errorString, QString());
        // Progress comes by time, after a block: a file within one block is read in one, so
        // a read slow enough to report says only that the whole file is read.
        for (const auto &[processed, total] : recorder.progress) {
            EXPECT_EQ(processed, size);
            EXPECT_EQ(total, size);
        }
        if (size == 0) {
            EXPECT_TRUE(recorder.progress.isEmpty());
        }
        // The calculator deletes itself once the event loop runs.
        EXPECT_TRUE(test_support::runEventLoopUntil([&] { return calculator.isNull(); }));
        // Counted again after the deletion, so that a second finished signal sent on the way out
        // would show.
        EXPECT_EQ(recorder.finishedCount, 1);
    }
}

TEST(FileHashCalculator, MissingFileReportsWhy)
{
    test_support::TemporaryFolder folder;
    const QString path = folder.filePath("missing.bin");
    QObject context;
    Recorder recorder;
    auto *calculator = new FileHashCalculator(path);
    recorder.watch(calculator, &context);
    calculator->startAndDeleteWhenFinished();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return recorder.finishedCount > 0; }));
    EXPECT_TRUE(recorder.result.isEmpty());
    // Only the start is compared: the message must name the path, while the reason after the
    // semicolon is left open.
    EXPECT_TRUE(
        recorder.errorString.startsWith(QStringLiteral("Cannot open file: ") + path + QStringLiteral("; ")))
        << recorder.errorString.toStdString();
}

TEST(FileHashCalculator, SecondStartIsRefused)
{
    test_support::TemporaryFolder folder;
    const QString path = folder.writeFile("data.bin", "abc");
    test_support::LogCapture capture;
    QObject context;
    Recorder recorder;
    auto *calculator = new FileHashCalculator(path);
    recorder.watch(calculator, &context);
    calculator->startAndDeleteWhenFinished();
    calculator->startAndDeleteWhenFinished();
    // Checked before the event loop runs, so the refusal has to be logged within the second call
    // itself.
    EXPECT_TRUE(capture.contains(
        QtCriticalMsg, "This method can only be called once for a single instance of FileHashCalculator."));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return recorder.finishedCount > 0; }));
    // A wrongly started second task would report later than the first. Waiting for the pool and
    // then turning the loop for 50 ms gives its signal time to arrive before the count is checked.
    QThreadPool::globalInstance()->waitForDone(5000);
    test_support::runEventLoopFor(50);
    EXPECT_EQ(recorder.finishedCount, 1);
    EXPECT_EQ(recorder.result, sha1("abc"));
}

TEST(FileHashCalculator, DeletingTheCalculatorCancelsTheTask)
{
    test_support::TemporaryFolder folder;
    const QString path = folder.writeFile("big.bin", patternBytes(30 * mebibyte));
    QObject context;
    Recorder recorder;
    auto *calculator = new FileHashCalculator(path);
    recorder.watch(calculator, &context);
    // Relies on ids rising by one: if the probe gets 41, the calculator's task gets 42. No other
    // SmartRunnable may be created between this line and the start, and the calculator must create
    // its task only when started.
    const qint64 taskId = std::make_unique<ProbeTask>()->id() + 1;
    calculator->startAndDeleteWhenFinished();
    ASSERT_TRUE(SmartRunnableRegistry::instance()->isRegistered(taskId));
    delete calculator;
    // The registration has to be gone as soon as the destructor returns, even if the pool thread
    // is still busy with the file.
    EXPECT_FALSE(SmartRunnableRegistry::instance()->isRegistered(taskId));
    // Lets the pool finish and then delivers whatever was queued, so that the zero count below
    // means nothing was sent rather than nothing has arrived yet.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    test_support::runEventLoopFor(50);
    EXPECT_EQ(recorder.finishedCount, 0);
    EXPECT_TRUE(recorder.progress.isEmpty());
}

TEST(FileHashCalculatorTask, ProgressReportsBlockEndsWithinTheSize)
{
    test_support::TemporaryFolder folder;
    const QByteArray content = patternBytes(25 * mebibyte);
    const QString path = folder.writeFile("25MiB.bin", content);

    // A negative interval reports after every block, as a slow read would.
    FileHashCalculatorTask task(path, -1);
    QObject context;
    Recorder recorder;
    // Direct connections record each signal inside run(), so no event loop is needed before the
    // checks.
    recorder.watch(&task, &context, Qt::DirectConnection);
    task.run();

    // Blocks are 10 MiB, so 25 MiB ends at 10, 20 and a last short block of 5 MiB. The total stays
    // the full size throughout.
    const QList<std::pair<qint64, qint64>> expected
        = {{10 * mebibyte, 25 * mebibyte}, {20 * mebibyte, 25 * mebibyte}, {25 * mebibyte, 25 * mebibyte}};
    EXPECT_EQ(recorder.progress, expected);
    EXPECT_EQ(recorder.finishedCount, 1);
    EXPECT_EQ(recorder.result, sha1(content));
}

TEST(FileHashCalculatorTask, GrowingFileIsHashedAsOpened)
{
    test_support::TemporaryFolder folder;
    const QByteArray content = patternBytes(15 * mebibyte);
    const QString path = folder.writeFile("growing.bin", content);

    FileHashCalculatorTask task(path, -1);
    QObject context;
    Recorder recorder;
    recorder.watch(&task, &context, Qt::DirectConnection);
    // After the first block, another writer appends 8 MiB.
    QObject::connect(
        &task, &FileHashCalculatorTask::progress, &context,
        [&path](qint64 processed, qint64) {
            // True for one report only, so the file grows once, from 15 to 23 MiB, while 5 MiB of
            // the original are still unread. The local QFile is closed on leaving the block, which
            // puts the new bytes in the file before the task reads on.
            if (processed == 10 * mebibyte) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::Append));
                file.write(patternBytes(8 * mebibyte));
            }
        },
        Qt::DirectConnection);
    task.run();

    EXPECT_EQ(recorder.finishedCount, 1);
    // The expected digest covers the 15 MiB present at opening; the appended bytes must count
    // neither here nor in the progress totals.
    EXPECT_EQ(recorder.result, sha1(content));
    ASSERT_FALSE(recorder.progress.isEmpty());
    for (const auto &[processed, total] : recorder.progress) {
        EXPECT_EQ(total, 15 * mebibyte);
        EXPECT_LE(processed, total);
    }
    EXPECT_EQ(recorder.progress.last().first, 15 * mebibyte);
}

TEST(FileHashCalculatorTask, ShrinkingFileEndsWithReadError)
{
    test_support::TemporaryFolder folder;
    const QString path = folder.writeFile("shrinking.bin", patternBytes(25 * mebibyte));

    FileHashCalculatorTask task(path, -1);
    QObject context;
    Recorder recorder;
    recorder.watch(&task, &context, Qt::DirectConnection);
    QObject::connect(
        &task, &FileHashCalculatorTask::progress, &context,
        [&path](qint64 processed, qint64) {
            if (processed == 10 * mebibyte) {
                // Cuts the file exactly where reading stands, so the next block finds no data
                // although 15 MiB are still due.
                QFile::resize(path, 10 * mebibyte);
            }
        },
        Qt::DirectConnection);
    task.run();

    // A read error still ends with one finished signal, carrying an empty result and the reason.
    // Cancelling, by contrast, sends none.
    EXPECT_EQ(recorder.finishedCount, 1);
    EXPECT_TRUE(recorder.result.isEmpty());
    EXPECT_TRUE(
        recorder.errorString.startsWith(QStringLiteral("Cannot read file: ") + path + QStringLiteral("; ")))
        << recorder.errorString.toStdString();
}

TEST(FileHashCalculatorTask, CancelledWhileRunningEmitsNoResult)
{
    test_support::TemporaryFolder folder;
    const QString path = folder.writeFile("cancelled.bin", patternBytes(25 * mebibyte));

    FileHashCalculatorTask task(path, -1);
    QObject context;
    Recorder recorder;
    recorder.watch(&task, &context, Qt::DirectConnection);
    // Cancels from inside the first progress signal, at 10 of 25 MiB, while run() is still on the
    // stack with two blocks to go.
    QObject::connect(
        &task, &FileHashCalculatorTask::progress, &context,
        [&task](qint64, qint64) { SmartRunnable::cancel(task.id()); }, Qt::DirectConnection);
    task.run();

    // Exactly one report shows that the task stopped before reporting another block; without the
    // cancel there would be three.
    EXPECT_EQ(recorder.progress.size(), 1);
    EXPECT_EQ(recorder.finishedCount, 0);
}
