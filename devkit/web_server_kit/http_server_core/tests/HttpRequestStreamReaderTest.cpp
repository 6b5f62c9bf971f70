/*
 * Feeds raw bytes to the request reader and checks which requests it announces, in what order, and
 * with which status it refuses. Most tests use httpReaderRun(), which sends the input through a
 * socket pair and runs the event loop briefly; those that need to see the effect of a single
 * append use a memory device. ReaderHarness collects requests, errors and event names for the
 * checks. Many inputs are repeated in several splits, because the way the bytes are cut on arrival
 * must not change the result.
 */
#include "HttpRequest.h"
#include "HttpRequestBody.h"
#include "MemoryPipeDevice.h"
#include "ReaderHarness.h"
#include "SocketPair.h"
#include "impl/HttpServerBudget.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// One reader over the server side of a loopback socket pair, fed by the test.
struct HttpReaderRun
{
    // The reader works on the pair's server socket. Members are destroyed in reverse order, so the
    // harness has to stay declared after the pair to go first.
    std::unique_ptr<SocketPair> pair;
    std::unique_ptr<ReaderHarness> harness;
};

HttpReaderRun httpReaderRun(
    const QByteArray &input, SocketPair::Split split, const HttpServerLimits &limits = HttpServerLimits())
{
    HttpReaderRun run;
    run.pair = std::make_unique<SocketPair>();
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(run.pair->isConnected());
    // The harness is created before anything is fed, so the reader is in place when the first
    // bytes arrive.
    run.harness = std::make_unique<ReaderHarness>(run.pair->server(), limits);
    run.pair->feed(input, split);
    test_support::runEventLoopFor(5);
    return run;
}

QByteArray httpReaderLine(int totalSize)
{
    // "GET /aaa… HTTP/1.1\r\n" of exactly totalSize bytes.
    const QByteArray start("GET /");
    const QByteArray end(" HTTP/1.1\r\n");
    // The fixed text takes 5 bytes in front and 11 behind, CR LF included: a line of 32768 bytes
    // gets 32752 letters.
    return start + QByteArray(totalSize - start.size() - end.size(), 'a') + end;
}

// Hands over at most a few bytes per read, as a wrapper or a decompressor may, while it
// reports all it holds as available.
class ShortReadPipeDevice : public MemoryPipeDevice
{
public:
    explicit ShortReadPipeDevice(qint64 readSize)
        : m_readSize(readSize)
    { }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        return MemoryPipeDevice::readData(data, std::min(maxSize, m_readSize));
    }

private:
    qint64 m_readSize;
};

} // namespace

// A read may return less than was asked for or reported as available. The budget must be charged
// with what really arrived, so its use has to equal the body's size exactly, and drop to zero once
// the request is deleted.
TEST(HttpRequestStreamReaderTest, ShortReadsChargeExactlyTheBodysBytes)
{
    using http_server_core_impl::HttpServerBudget;
    // A 38-byte body draws on the small-body reserve: 500 bytes of a 4000-byte budget.
    const QByteArray body(38, 'b');
    const QByteArray raw = "POST /r HTTP/1.1\r\nContent-Length: 38\r\n\r\n" + body;
    const QByteArray boundary("xyz");
    const QByteArray multipartBody
        = "--xyz\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n" + body + "\r\n--xyz--\r\n";
    const QByteArray multipart = "POST /u HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" + boundary
        + "\r\nContent-Length: " + QByteArray::number(multipartBody.size()) + "\r\n\r\n" + multipartBody;
    struct Case
    {
        const char *name;
        QByteArray input;
        HttpServerBudget::Kind kind;
        qint64 bodySize;
    };
    // The raw body is charged to Memory with its 38 bytes. The multipart body is charged to Spool
    // with its whole length, delimiters and part headers included, not just the 38 bytes of
    // content.
    const Case cases[] = {
        {"raw", raw, HttpServerBudget::Kind::Memory, 38},
        {"multipart", multipart, HttpServerBudget::Kind::Spool, multipartBody.size()},
    };
    for (const Case &c : cases) {
        for (const qint64 readSize : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(readSize));
            const auto budget = std::make_shared<HttpServerBudget>(4000, 4000);
            // Fixed figures for the disk keep the result independent of the free space on the
            // machine that runs the test.
            budget->setDiskProbe([](qint64 *freeBytes, qint64 *totalBytes) {
                *freeBytes = Q_INT64_C(100000000000);
                *totalBytes = Q_INT64_C(200000000000);
            });
            // Declared before the reader, the device outlives it.
            ShortReadPipeDevice device(readSize);
            http_server_core_impl::HttpRequestStreamReader reader(
                &device, HttpServerLimits(), nullptr, budget);
            // A QPointer turns null when its request is deleted, which the check before the first
            // use relies on.
            QList<QPointer<HttpRequest>> requests;
            QObject owner;
            QObject::connect(&reader, &http_server_core_impl::HttpRequestStreamReader::httpRequestReady,
                &owner, [&](HttpRequest *request) {
                    // With the test's own object as parent, a request is still deleted when an
                    // assertion ends the test early.
                    request->setParent(&owner);
                    requests << request;
                });
            // The input comes only after the connection is made, since the reader may announce a
            // request while append() is still running.
            device.append(c.input);
            test_support::runEventLoopFor(5);
            ASSERT_EQ(requests.size(), 1);
            ASSERT_TRUE(requests.first());
            EXPECT_TRUE(requests.first()->body()->isComplete());
            EXPECT_FALSE(reader.isWaitingForMemory());
            EXPECT_EQ(budget->inUse(c.kind), c.bodySize);
            delete requests.first();
            EXPECT_EQ(budget->inUse(c.kind), 0);
        }
    }
}

TEST(HttpRequestStreamReaderTest, ReadsARequestInEverySplit)
{
    // The method is in lower case and still read as GET. The fields cover no space, several spaces
    // and a tab around a value; the spaces and the tab are not part of it. X-Empty must be present
    // although it has no value, hence the check with hasHeader().
    const QByteArray input(
        "get /a/b?x=1 HTTP/1.1\r\nHost: example.org:8080\r\nX-Tight:y\r\nX-Spaces:  two  \r\n"
        "X-Tab:\tt\r\nX-Empty:\r\nCookie: a=1; b=2\r\n\r\n");
    for (const auto split : SocketPair::allSplits(input.size())) {
        SCOPED_TRACE(SocketPair::splitName(split));
        HttpReaderRun run = httpReaderRun(input, split);
        // Fatal, because first() must not be called on an empty list.
        ASSERT_EQ(run.harness->requests.size(), 1);
        EXPECT_EQ(run.harness->errors, 0);
        HttpRequest *request = run.harness->requests.first();
        EXPECT_EQ(request->method(), HttpRequest::Get);
        EXPECT_EQ(request->path(), "/a/b");
        EXPECT_EQ(request->queryItems().item("x").value(), "1");
        EXPECT_EQ(request->headers().header("host"), "example.org:8080");
        EXPECT_EQ(request->headers().header("X-Tight"), "y");
        EXPECT_EQ(request->headers().header("X-Spaces"), "two");
        EXPECT_EQ(request->headers().header("X-Tab"), "t");
        EXPECT_TRUE(request->headers().hasHeader("X-Empty"));
        EXPECT_EQ(request->cookie("b").value(), "2");
        EXPECT_EQ(request->socket(), run.pair->server());
        ASSERT_NE(request->body(), nullptr);
        EXPECT_TRUE(request->body()->isComplete());
        EXPECT_TRUE(request->body()->data().isEmpty());
    }
}

TEST(HttpRequestStreamReaderTest, BodiesOfDeclaredLength)
{
    // A POST with neither a length nor a content type has an empty, complete body; with a content
    // type but no length it is refused, as the test of refusals shows. Spaces around the length
    // are ignored. The PATCH body is itself a CR LF, which must be delivered as content and not be
    // taken for a line end.
    const struct
    {
        const char *input;
        const char *body;
    } cases[] = {
        {"POST /p HTTP/1.1\r\nContent-Length: 11\r\nContent-Type: text/plain\r\n\r\nhello world",
            "hello world"},
        {"POST /p HTTP/1.1\r\nContent-Length: 0\r\nContent-Type: text/plain\r\n\r\n", ""},
        {"POST /p HTTP/1.1\r\n\r\n", ""},
        {"PUT /p HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "abc"},
        {"PATCH /p HTTP/1.1\r\nContent-Length:  2 \r\n\r\n\r\n", "\r\n"},
    };
    for (const auto &c : cases) {
        for (const auto split : SocketPair::allSplits(qstrlen(c.input))) {
            SCOPED_TRACE(std::string(c.input) + " / " + SocketPair::splitName(split));
            HttpReaderRun run = httpReaderRun(c.input, split);
            ASSERT_EQ(run.harness->requests.size(), 1);
            EXPECT_EQ(run.harness->errors, 0);
            EXPECT_TRUE(run.harness->requests.first()->body()->isComplete());
            EXPECT_EQ(run.harness->requests.first()->body()->data(), QByteArray(c.body));
        }
    }
}

TEST(HttpRequestStreamReaderTest, ABodyThatCameWithItsHeadIsCompleteWhenAnnounced)
{
    const QByteArray input("POST /p HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody");
    HttpReaderRun together = httpReaderRun(input, SocketPair::Split::AllAtOnce);
    // With the whole body at hand, its completion comes before the request is announced, so a
    // receiver of "ready" can use the data at once.
    EXPECT_EQ(together.harness->events, QStringList({"head", "body", "ready"}));

    // Without the last two bytes the request is announced all the same, but data() stays empty
    // even though "bo" was sent. The order of events is then reversed: "ready" first, and "body"
    // once "dy" has arrived.
    HttpReaderRun apart = httpReaderRun(input.left(input.size() - 2), SocketPair::Split::AllAtOnce);
    ASSERT_EQ(apart.harness->requests.size(), 1);
    EXPECT_FALSE(apart.harness->requests.first()->body()->isComplete());
    EXPECT_TRUE(apart.harness->requests.first()->body()->data().isEmpty());
    apart.pair->writePiece("dy");
    test_support::runEventLoopFor(5);
    EXPECT_EQ(apart.harness->events, QStringList({"head", "ready", "body"}));
    EXPECT_EQ(apart.harness->requests.first()->body()->data(), QByteArray("body"));
}

TEST(HttpRequestStreamReaderTest, BytesAfterABodyAreTheNextRequest)
{
    // A GET with a body that is itself a request: refused, never run as a second request.
    const QByteArray next("GET /second HTTP/1.1\r\n\r\n");
    // The declared length is 24 bytes, which covers the second request exactly.
    const QByteArray get
        = "GET /first HTTP/1.1\r\nContent-Length: " + QByteArray::number(next.size()) + "\r\n\r\n";
    HttpReaderRun run = httpReaderRun(get + next, SocketPair::Split::AllAtOnce);
    EXPECT_TRUE(run.harness->requests.isEmpty());
    EXPECT_EQ(run.harness->errors, 1);
    EXPECT_EQ(run.harness->reader()->refusalStatusCode(), 400);
    // Without a body the length field does no harm.
    HttpReaderRun empty = httpReaderRun(
        "DELETE /a HTTP/1.1\r\nContent-Length: 0\r\n\r\n" + next, SocketPair::Split::AllAtOnce);
    // A length of zero ends the first request at its empty line, so the next one starts right
    // there.
    ASSERT_EQ(empty.harness->requests.size(), 2);
    EXPECT_EQ(empty.harness->requests.at(1)->path(), "/second");

    // Pipelined requests: the first is announced at once, the next on a later turn.
    MemoryPipeDevice device;
    ReaderHarness harness(&device);
    // The one-byte body ends after "x", so the G that follows without any separator already
    // belongs to the second request.
    device.append("POST /a HTTP/1.1\r\nContent-Length: 1\r\n\r\nxGET /b HTTP/1.1\r\n\r\n");
    // No event loop has run since append(), so this counts only what the call itself caused.
    EXPECT_EQ(harness.requests.size(), 1);
    test_support::runEventLoopFor(5);
    ASSERT_EQ(harness.requests.size(), 2);
    EXPECT_EQ(harness.requests.at(0)->body()->data(), QByteArray("x"));
    EXPECT_EQ(harness.requests.at(1)->path(), "/b");
}

TEST(HttpRequestStreamReaderTest, RefusalsCarryTheirStatus)
{
    // Malformed lines and unclear body lengths give 400. Two Content-Length fields are refused
    // even when they agree, and so is any body on GET, HEAD, OPTIONS or DELETE. 209715201 is one
    // byte more than the largest accepted body and gives 413, while the twenty-digit number is no
    // valid length at all and gives 400. The row with a NUL passes its size explicitly, because
    // the text would otherwise end at that byte.
    const struct
    {
        QByteArray input;
        int status;
    } cases[] = {
        {"\r\n", 400},
        {"GET  / HTTP/1.1\r\n\r\n", 400},
        {"GET /\r\n\r\n", 400},
        {"PROPFIND / HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/1.1\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: x\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost : x\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX: a\r\n folded\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX: a\rb\r\n\r\n", 400},
        {QByteArray("GET / HTTP/1.1\r\nX: a\0b\r\n\r\n", 27), 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: identity\r\nContent-Length: 5\r\n\r\nhello", 400},
        // Only chunked alone frames a body (and is not read: 501); every other coding, or a
        // list, leaves its end unknown: 400.
        {"POST / HTTP/1.1\r\nTransfer-Encoding: identity\r\nTransfer-Encoding: gzip\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: identity\r\n\r\nGET /hidden HTTP/1.1\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"PUT / HTTP/1.1\r\nTransfer-Encoding:  Chunked \r\n\r\n0\r\n\r\n", 501},
        {"GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nContent-Length: 1\r\n\r\nx", 400},
        {"HEAD / HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody", 400},
        {"OPTIONS / HTTP/1.1\r\nTransfer-Encoding: identity\r\n\r\n", 400},
        {"DELETE /a HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello", 400},
        {"POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\nhello", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 5 5\r\n\r\nhello", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 5,5\r\n\r\nhello", 400},
        {"GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 209715201\r\n\r\n", 413},
        {"POST / HTTP/1.1\r\nContent-Type: text/plain\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Type: multipart/form-data\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" + QByteArray(71, 'b') + "\r\n\r\n",
            400},
    };
    for (const auto &c : cases) {
        for (const auto split : SocketPair::allSplits(c.input.size())) {
            SCOPED_TRACE(c.input.toStdString() + " / " + SocketPair::splitName(split));
            HttpReaderRun run = httpReaderRun(c.input, split);
            // A refusal is reported exactly once and announces no request, however the input was
            // cut.
            EXPECT_TRUE(run.harness->requests.isEmpty());
            EXPECT_EQ(run.harness->errors, 1);
            EXPECT_EQ(run.harness->reader()->refusalStatusCode(), c.status);
            EXPECT_TRUE(run.harness->reader()->isStopped());
            // What follows a refused head is read away rather than left in the socket, so "GET
            // /hidden" cannot turn into a request later.
            EXPECT_EQ(run.pair->server()->bytesAvailable(), 0);
        }
    }
}

// 209715200 is the limit itself; one byte more is refused with 413. Ten bytes of the body are
// enough here, since the request is announced before its body is complete.
TEST(HttpRequestStreamReaderTest, TheLargestAcceptedBodyIsAnnounced)
{
    HttpReaderRun run = httpReaderRun(
        "POST / HTTP/1.1\r\nContent-Length: 209715200\r\n\r\n0123456789", SocketPair::Split::AllAtOnce);
    EXPECT_EQ(run.harness->errors, 0);
    ASSERT_EQ(run.harness->requests.size(), 1);
    EXPECT_FALSE(run.harness->requests.first()->body()->isComplete());
}

TEST(HttpRequestStreamReaderTest, RequestLineLimit)
{
    for (const auto split : {SocketPair::Split::AllAtOnce, SocketPair::Split::RandomCuts}) {
        SCOPED_TRACE(SocketPair::splitName(split));
        // The limit includes the line's own CR LF; the one added here is the empty line that ends
        // the head. 32768 bytes pass, and one more gives 431.
        HttpReaderRun exact = httpReaderRun(httpReaderLine(32768) + "\r\n", split);
        EXPECT_EQ(exact.harness->errors, 0);
        EXPECT_EQ(exact.harness->requests.size(), 1);

        HttpReaderRun over = httpReaderRun(httpReaderLine(32769) + "\r\n", split);
        EXPECT_EQ(over.harness->errors, 1);
        EXPECT_EQ(over.harness->reader()->refusalStatusCode(), 431);
    }
    // Without its line end: 32767 bytes wait (a CR LF could still end the line at 32768), one
    // more is refused at once.
    HttpReaderRun waiting = httpReaderRun(QByteArray(32767, 'G'), SocketPair::Split::AllAtOnce);
    EXPECT_EQ(waiting.harness->errors, 0);
    // The 32768th byte is no line end, so the line can no longer finish within the limit.
    waiting.pair->writePiece("E");
    test_support::runEventLoopFor(5);
    EXPECT_EQ(waiting.harness->errors, 1);
    EXPECT_EQ(waiting.harness->reader()->refusalStatusCode(), 431);
}

TEST(HttpRequestStreamReaderTest, HeaderLineBlockAndFieldLimits)
{
    // Each header line on its own, within a larger block limit.
    HttpServerLimits wideBlock;
    // The default would get in the way: a header line of 32768 bytes and the closing CR LF make
    // 32770, more than a block of 32768 may hold.
    wideBlock.maxHeaderBlockSize = 65536;
    const QByteArray start("GET / HTTP/1.1\r\n");
    // Name, colon, space and CR LF take 5 bytes, so a line of 32768 bytes carries a value of
    // 32763, the size checked below.
    const auto headerLine = [](int totalSize) { return "X: " + QByteArray(totalSize - 5, 'v') + "\r\n"; };
    HttpReaderRun exact
        = httpReaderRun(start + headerLine(32768) + "\r\n", SocketPair::Split::RandomCuts, wideBlock);
    EXPECT_EQ(exact.harness->errors, 0);
    ASSERT_EQ(exact.harness->requests.size(), 1);
    EXPECT_EQ(exact.harness->requests.first()->headers().header("X").size(), 32763);

    HttpReaderRun over
        = httpReaderRun(start + headerLine(32769) + "\r\n", SocketPair::Split::AllAtOnce, wideBlock);
    EXPECT_EQ(over.harness->reader()->refusalStatusCode(), 431);

    // The cut takes off just the CR LF: 32767 bytes still wait, and one more without a line end is
    // refused.
    HttpReaderRun waiting
        = httpReaderRun(start + headerLine(32769).left(32767), SocketPair::Split::AllAtOnce, wideBlock);
    EXPECT_EQ(waiting.harness->errors, 0);
    waiting.pair->writePiece("v");
    test_support::runEventLoopFor(5);
    EXPECT_EQ(waiting.harness->reader()->refusalStatusCode(), 431);

    // The whole block, closing empty line included, within the default 32768 bytes.
    const auto block = [&headerLine](int totalSize) {
        // Two lines keep each one far below the line limit, so only the block limit can refuse.
        // For 32768 they are 16384 and 16382 bytes, and the empty line adds 2. The request line
        // comes on top and does not count.
        return headerLine(16384) + headerLine(totalSize - 16384 - 2) + "\r\n";
    };
    HttpReaderRun blockExact = httpReaderRun(start + block(32768), SocketPair::Split::AllAtOnce);
    EXPECT_EQ(blockExact.harness->errors, 0);
    EXPECT_EQ(blockExact.harness->requests.size(), 1);
    HttpReaderRun blockOver = httpReaderRun(start + block(32769), SocketPair::Split::AllAtOnce);
    EXPECT_EQ(blockOver.harness->reader()->refusalStatusCode(), 431);

    QByteArray fields;
    // The 256 fields take 2194 bytes, far less than a block may hold, so it is the number of
    // fields that gets the 257th refused.
    for (int i = 0; i < 256; ++i) {
        fields += "F" + QByteArray::number(i) + ": x\r\n";
    }
    HttpReaderRun manyFields = httpReaderRun(start + fields + "\r\n", SocketPair::Split::AllAtOnce);
    EXPECT_EQ(manyFields.harness->requests.size(), 1);
    HttpReaderRun tooManyFields
        = httpReaderRun(start + fields + "G: x\r\n\r\n", SocketPair::Split::AllAtOnce);
    EXPECT_EQ(tooManyFields.harness->reader()->refusalStatusCode(), 431);
}

// Covers two ways to hold the reader back: a pause, which leaves the input waiting until it is
// lifted, and a stop from within the head signal, which ends reading for good.
TEST(HttpRequestStreamReaderTest, PausedReaderStartsNoRequestAndARefusedHeadReadsNoBody)
{
    MemoryPipeDevice device;
    ReaderHarness harness(&device);
    harness.reader()->setPaused(true);
    device.append("GET /a HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(harness.requests.isEmpty());
    EXPECT_EQ(harness.reader()->phase(), http_server_core_impl::HttpRequestStreamReader::Phase::Idle);
    // No new bytes arrive after this, so the reader has to return by itself to the input that is
    // already waiting.
    harness.reader()->setPaused(false);
    test_support::runEventLoopFor(5);
    EXPECT_EQ(harness.requests.size(), 1);

    // A receiver of the head stops the reader: the body bytes are never read as anything.
    QObject::connect(harness.reader(), &http_server_core_impl::HttpRequestStreamReader::httpRequestHeadReady,
        harness.reader(), [&harness] { harness.reader()->stop(); });
    // The 19 bytes of the body are a complete request for /c, which would be announced if they
    // were ever read as a head.
    device.append("POST /b HTTP/1.1\r\nContent-Length: 19\r\n\r\nGET /c HTTP/1.1\r\n\r\n");
    test_support::runEventLoopFor(5);
    EXPECT_EQ(harness.requests.size(), 1);
    // A stop asked for by a receiver is not reported as an error, unlike a refusal by the reader
    // itself.
    EXPECT_EQ(harness.errors, 0);
    // The body bytes are discarded, not left in the device.
    EXPECT_EQ(device.bytesAvailable(), 0);
}
