/*
 * Feeds the request reader with damaged variants of the request seeds and checks what it leaves
 * behind. Each round damages one seed, appends it to a memory device in pieces and lets the event
 * loop run between them, while a ReaderHarness records requests and errors. One fixed-seed
 * generator serves all rounds, so the run repeats exactly, but a change to the draws of one round
 * alters every later round.
 */
#include "HttpMultipartPartDevice.h"
#include "HttpRequest.h"
#include "HttpRequestBody.h"
#include "HttpRequestSeeds.h"
#include "MemoryPipeDevice.h"
#include "ReaderHarness.h"

#include "test_support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

QByteArray mutatedRequestSeed(QRandomGenerator &random, QByteArray bytes)
{
    // The NUL inside the literal belongs to the pool: sizeof counts it, and the - 1 below drops
    // only the terminator.
    static const char interesting[] = "\r\n:;=-\"? \t0\x00\xff";
    const int edits = 1 + int(random.bounded(6));
    // An edit can remove the last byte; the emptiness check then ends the loop before a position
    // is drawn from an empty range.
    for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
        const qsizetype position = qsizetype(random.bounded(quint32(bytes.size())));
        const char c = random.bounded(2) == 0 ? char(random.bounded(256))
                                              : interesting[random.bounded(int(sizeof(interesting) - 1))];
        switch (random.bounded(4)) {
        case 0:
            bytes[position] = c;
            break;
        case 1:
            bytes.insert(position, c);
            break;
        case 2:
            bytes.remove(position, 1 + qsizetype(random.bounded(8)));
            break;
        default:
            // Repeats up to 39 bytes in place: "abc" at position 1 with length 2 becomes "abcbc".
            bytes.insert(position, bytes.mid(position, qsizetype(random.bounded(40))));
            break;
        }
    }
    return bytes;
}

} // namespace

// Mutated request streams in random pieces: the reader announces or refuses, never fails
// otherwise, and leaves no temporary file behind.
TEST(RandomRequestInputTest, MutatedStreamsAreReadOrRefused)
{
    test_support::TemporaryFolder folder;
    HttpServerLimits limits;
    limits.temporaryFolder = folder.path();
    limits.maxMultipartParts = 4;
    limits.maxRawBodySize = 4096;
    const QList<QByteArray> seeds = httpRequestSeeds();
    QRandomGenerator random(2024);
    for (int round = 0; round < 400; ++round) {
        const QByteArray input = mutatedRequestSeed(random, seeds.at(round % seeds.size()));
        {
            // Declared before the harness, the device is destroyed after it, so the reader inside
            // never outlives its device.
            MemoryPipeDevice device;
            ReaderHarness harness(&device, limits);
            qsizetype position = 0;
            while (position < input.size()) {
                // A piece may exceed what is left: mid() clips it and position passes the end,
                // which ends the loop.
                const qsizetype piece = 1 + qsizetype(random.bounded(quint32(input.size())));
                device.append(input.mid(position, piece));
                QCoreApplication::processEvents();
                position += piece;
            }
            QCoreApplication::processEvents();
            for (const auto &request : harness.requests) {
                ASSERT_FALSE(request.isNull());
                ASSERT_NE(request->body(), nullptr);
                if (request->body()->isComplete()) {
                    for (int i = 0; auto part = request->body()->part(i); ++i) {
                        ASSERT_TRUE(part->open(QIODevice::ReadOnly));
                    }
                }
            }
            if (harness.errors > 0) {
                EXPECT_TRUE(harness.reader()->isStopped());
                EXPECT_EQ(harness.errors, 1);
            }
        }
        // processEvents() leaves deleteLater() objects alone, so they are deleted here, before the
        // folder is checked for files they might still hold.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty()) << input.toStdString();
    }
}
