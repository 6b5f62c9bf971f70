#include "HttpMultipartPartDevice.h"
#include "HttpRequest.h"
#include "HttpRequestBody.h"
#include "ReaderHarness.h"
#include "SocketPair.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QDir>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QByteArray multipartHead("POST /upload HTTP/1.1\r\nHost: x\r\n"
                               "Content-Type: multipart/form-data; boundary=XyZ\r\n\r\n");

// Content that holds a CR, a CR LF, and CR LF "--" followed by text other than the boundary.
const QByteArray trickyContent("a\rb\r\nc\r\n--Xy\r\n--XyQ--\r\n-\r");

QByteArray multipartBinaryContent()
{
    QByteArray bytes;
    QRandomGenerator random(42);
    for (int i = 0; i < 600; ++i) {
        bytes += char(random.bounded(256));
    }
    return bytes;
}

QByteArray multipartBody()
{
    return "--XyZ\r\n"
           "Content-Disposition: form-data; name=\"text\"\r\n\r\n"
        + trickyContent
        + "\r\n--XyZ\r\n"
          "Content-Disposition: form-data; name=\"file\"; filename=\"my file.bin\"\r\n"
          "Content-Type: application/octet-stream\r\n\r\n"
        + multipartBinaryContent()
        + "\r\n--XyZ\r\n"
          "\r\n"
          "no headers"
          "\r\n--XyZ\r\n"
          "Content-Disposition: form-data; name=\"empty\"\r\n\r\n"
          "\r\n--XyZ--\r\n";
}

QByteArray multipartBodyOfParts(int count)
{
    QByteArray body;
    for (int i = 0; i < count; ++i) {
        body += "--XyZ\r\n\r\npart " + QByteArray::number(i) + "\r\n";
    }
    return body + "--XyZ--\r\n";
}

QByteArray readPart(const HttpRequest *request, int index)
{
    std::unique_ptr<HttpMultipartPartDevice> device = request->body()->part(index);
    if (!device || !device->open(QIODevice::ReadOnly)) {
        return "<no part>";
    }
    return device->readAll();
}

struct MultipartRun
{
    std::unique_ptr<SocketPair> pair;
    std::unique_ptr<ReaderHarness> harness;
};

MultipartRun multipartRun(
    const QByteArray &input, SocketPair::Split split, const HttpServerLimits &limits = HttpServerLimits())
{
    MultipartRun run;
    run.pair = std::make_unique<SocketPair>();
    EXPECT_TRUE(run.pair->isConnected());
    run.harness = std::make_unique<ReaderHarness>(run.pair->server(), limits);
    run.pair->feed(input, split);
    test_support::runEventLoopFor(5);
    return run;
}

} // namespace

TEST(MultipartBodyTest, PartsAreStoredUnchangedInEverySplit)
{
    const QByteArray input = multipartHead + multipartBody() + "GET /next HTTP/1.1\r\n\r\n";
    for (const auto split :
        {SocketPair::Split::AllAtOnce, SocketPair::Split::ByteByByte, SocketPair::Split::RandomCuts}) {
        SCOPED_TRACE(SocketPair::splitName(split));
        MultipartRun run = multipartRun(input, split);
        EXPECT_EQ(run.harness->errors, 0);
        ASSERT_EQ(run.harness->requests.size(), 2);
        HttpRequest *request = run.harness->requests.first();
        ASSERT_TRUE(request->body()->isComplete());
        EXPECT_TRUE(request->body()->data().isEmpty());
        EXPECT_EQ(readPart(request, 0), trickyContent);
        EXPECT_EQ(readPart(request, 1), multipartBinaryContent());
        EXPECT_EQ(readPart(request, 2), QByteArray("no headers"));
        EXPECT_EQ(readPart(request, 3), QByteArray());
        EXPECT_EQ(request->body()->part(4), nullptr);
        EXPECT_EQ(request->body()->part(-1), nullptr);

        std::unique_ptr<HttpMultipartPartDevice> file = request->body()->part(1);
        EXPECT_EQ(file->headers().header("content-type"), "application/octet-stream");
        EXPECT_EQ(file->contentDispositionParameters().header("name"), "file");
        EXPECT_EQ(file->contentDispositionParameters().header("filename"), "my file.bin");
        EXPECT_TRUE(request->body()->part(2)->headers().isEmpty());
        EXPECT_EQ(run.harness->requests.at(1)->path(), "/next");
    }
}

TEST(MultipartBodyTest, BoundaryQuotedOrAfterAnotherParameter)
{
    const QByteArray head(
        "POST /u HTTP/1.1\r\nContent-Type: multipart/form-data; charset=utf-8; boundary=\"XyZ\"\r\n\r\n");
    MultipartRun run = multipartRun(head + multipartBodyOfParts(1), SocketPair::Split::AllAtOnce);
    ASSERT_EQ(run.harness->completeRequests(), 1);
    EXPECT_EQ(readPart(run.harness->requests.first(), 0), QByteArray("part 0"));
}

TEST(MultipartBodyTest, MalformedBodiesAreRefused)
{
    const QByteArray cases[] = {
        "\r\n--XyZ\r\n\r\nx\r\n--XyZ--\r\n",
        "preamble\r\n--XyZ\r\n\r\nx\r\n--XyZ--\r\n",
        "--XyZ \r\n\r\nx\r\n--XyZ--\r\n",
        "--XyZ\r\n\r\nx\r\n--XyZ \r\n\r\ny\r\n--XyZ--\r\n",
        "--XyZ\r\n\r\nx\r\n--XyZQ\r\n",
        "--XyZ\r\nno colon\r\n\r\nx\r\n--XyZ--\r\n",
        // After the closing delimiter only its CR LF may come.
        "--XyZ\r\n\r\nx\r\n--XyZ--X",
        "--XyZ\r\n\r\nx\r\n--XyZ--\rX",
    };
    for (const QByteArray &body : cases) {
        SCOPED_TRACE(body.toStdString());
        MultipartRun run = multipartRun(multipartHead + body, SocketPair::Split::AllAtOnce);
        EXPECT_EQ(run.harness->completeRequests(), 0);
        EXPECT_EQ(run.harness->errors, 1);
        EXPECT_EQ(run.harness->reader()->refusalStatusCode(), 400);
    }
}

TEST(MultipartBodyTest, TheClosingDelimiterEndsWithItsLineEndOrAtTheDeclaredLength)
{
    // Without a declared length the body waits for the closing delimiter's CR LF.
    MultipartRun run
        = multipartRun(multipartHead + multipartBodyOfParts(1).chopped(2), SocketPair::Split::AllAtOnce);
    ASSERT_EQ(run.harness->requests.size(), 1);
    EXPECT_FALSE(run.harness->requests.first()->body()->isComplete());
    run.pair->writePiece("\r");
    EXPECT_FALSE(run.harness->requests.first()->body()->isComplete());
    run.pair->writePiece("\nGET /next HTTP/1.1\r\n\r\n");
    test_support::runEventLoopFor(5);
    EXPECT_EQ(run.harness->errors, 0);
    ASSERT_EQ(run.harness->requests.size(), 2);
    EXPECT_EQ(readPart(run.harness->requests.first(), 0), QByteArray("part 0"));
    EXPECT_EQ(run.harness->requests.at(1)->path(), "/next");

    // Where the declared length ends, the closing delimiter needs no CR LF.
    const QByteArray body = multipartBodyOfParts(1).chopped(2);
    MultipartRun declared = multipartRun(
        "POST /u HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body + "GET /next HTTP/1.1\r\n\r\n",
        SocketPair::Split::AllAtOnce);
    EXPECT_EQ(declared.harness->errors, 0);
    ASSERT_EQ(declared.harness->requests.size(), 2);
    EXPECT_EQ(readPart(declared.harness->requests.first(), 0), QByteArray("part 0"));
    EXPECT_EQ(declared.harness->requests.at(1)->path(), "/next");

    // A body split inside its delimiter waits for the rest.
    MultipartRun split
        = multipartRun(multipartHead + "--XyZ\r\n\r\nabc\r\n--Xy", SocketPair::Split::AllAtOnce);
    ASSERT_EQ(split.harness->requests.size(), 1);
    EXPECT_FALSE(split.harness->requests.first()->body()->isComplete());
    EXPECT_EQ(split.harness->requests.first()->body()->part(0), nullptr);
    split.pair->writePiece("Z--\r\n");
    test_support::runEventLoopFor(5);
    EXPECT_EQ(readPart(split.harness->requests.first(), 0), QByteArray("abc"));
}

TEST(MultipartBodyTest, PartCountAndBodySizeLimits)
{
    HttpServerLimits limits;
    limits.maxMultipartParts = 3;
    MultipartRun three
        = multipartRun(multipartHead + multipartBodyOfParts(3), SocketPair::Split::AllAtOnce, limits);
    EXPECT_EQ(three.harness->completeRequests(), 1);
    MultipartRun four
        = multipartRun(multipartHead + multipartBodyOfParts(4), SocketPair::Split::AllAtOnce, limits);
    EXPECT_EQ(four.harness->completeRequests(), 0);
    EXPECT_EQ(four.harness->reader()->refusalStatusCode(), 413);

    const QByteArray body = multipartBody();
    for (const auto split : {SocketPair::Split::AllAtOnce, SocketPair::Split::RandomCuts}) {
        SCOPED_TRACE(SocketPair::splitName(split));
        HttpServerLimits exact;
        exact.maxMultipartBodySize = body.size();
        MultipartRun fits = multipartRun(multipartHead + body, split, exact);
        EXPECT_EQ(fits.harness->completeRequests(), 1);
        // Short of the closing delimiter (its CR LF is not needed to end the body).
        HttpServerLimits oneLess;
        oneLess.maxMultipartBodySize = body.size() - 3;
        MultipartRun over = multipartRun(multipartHead + body, split, oneLess);
        EXPECT_EQ(over.harness->completeRequests(), 0);
        EXPECT_EQ(over.harness->reader()->refusalStatusCode(), 413);
    }
}

TEST(MultipartBodyTest, ADeclaredContentLengthBoundsTheBody)
{
    const QByteArray body = multipartBodyOfParts(2);
    const auto head = [](qint64 length) {
        return "POST /u HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: "
            + QByteArray::number(length) + "\r\n\r\n";
    };
    // An epilogue up to the declared length is skipped, not read as a request.
    const QByteArray epilogueBytes("GET /x\r\n\r\n");
    MultipartRun epilogue = multipartRun(
        head(body.size() + epilogueBytes.size()) + body + epilogueBytes + "GET /y HTTP/1.1\r\n\r\n",
        SocketPair::Split::RandomCuts);
    EXPECT_EQ(epilogue.harness->errors, 0);
    ASSERT_EQ(epilogue.harness->requests.size(), 2);
    EXPECT_EQ(epilogue.harness->requests.at(1)->path(), "/y");

    // A body whose declared length ends before its closing delimiter does is malformed: it
    // ends inside its delimiter, its content, or a part's header lines. Nothing past the
    // declared length is looked at, whatever follows.
    for (const qint64 length :
        {body.size() - 3, body.size() - 9, qint64(multipartBodyOfParts(1).indexOf("part")),
            qint64(multipartBodyOfParts(1).indexOf("\r\n\r\n") + 3)}) {
        SCOPED_TRACE(length);
        MultipartRun past
            = multipartRun(head(length) + body + "GET /next HTTP/1.1\r\n\r\n", SocketPair::Split::AllAtOnce);
        EXPECT_EQ(past.harness->completeRequests(), 0);
        EXPECT_EQ(past.harness->errors, 1);
        EXPECT_EQ(past.harness->reader()->refusalStatusCode(), 400);
    }
    // Also when nothing follows: the verdict does not wait for bytes past the end.
    MultipartRun ended = multipartRun(head(body.size() - 3) + body.chopped(3), SocketPair::Split::AllAtOnce);
    EXPECT_EQ(ended.harness->errors, 1);
    EXPECT_EQ(ended.harness->reader()->refusalStatusCode(), 400);
}

TEST(MultipartBodyTest, TemporaryFilesLeaveWithTheRequest)
{
    test_support::TemporaryFolder folder;
    HttpServerLimits limits;
    limits.temporaryFolder = folder.path();
    const auto filesInFolder = [&folder] { return QDir(folder.path()).entryList(QDir::Files).size(); };

    {
        MultipartRun run
            = multipartRun(multipartHead + multipartBody(), SocketPair::Split::AllAtOnce, limits);
        ASSERT_EQ(run.harness->completeRequests(), 1);
        // The files get their names on disk when a device asks for them.
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(QFile::exists(run.harness->requests.first()->body()->part(i)->fileName()));
        }
        EXPECT_EQ(filesInFolder(), 4);
        std::unique_ptr<HttpMultipartPartDevice> kept = run.harness->requests.first()->body()->part(1);
        delete run.harness->requests.first().data();
        // A device still holding its part keeps that file.
        EXPECT_EQ(filesInFolder(), 1);
        kept.reset();
        EXPECT_EQ(filesInFolder(), 0);
    }
    {
        // Refused after two stored parts and one being written.
        MultipartRun run
            = multipartRun(multipartHead + "--XyZ\r\n\r\none\r\n--XyZ\r\n\r\ntwo\r\n--XyZ\r\n\r\nthr",
                SocketPair::Split::AllAtOnce, limits);
        run.pair->writePiece("ee\r\n--XyZ!");
        test_support::runEventLoopFor(5);
        EXPECT_EQ(run.harness->errors, 1);
        run.harness.reset();
        test_support::runEventLoopFor(5);
        EXPECT_EQ(filesInFolder(), 0);
    }
}

namespace {

// What the reader made of one input: the complete requests (each path and the content of its
// parts), the errors and the refusal.
QString multipartVerdict(const MultipartRun &run)
{
    QStringList lines;
    for (const QPointer<HttpRequest> &request : run.harness->requests) {
        if (request.isNull() || !request->body()->isComplete()) {
            continue;
        }
        QString line = request->path();
        for (int i = 0; request->body()->part(i) != nullptr; ++i) {
            line += QLatin1Char('|') + QString::fromLatin1(readPart(request, i).toHex());
        }
        lines.append(line);
    }
    lines.append(QStringLiteral("errors %1, refusal %2")
                     .arg(run.harness->errors)
                     .arg(run.harness->reader()->refusalStatusCode()));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// However TCP cuts the bytes, the reader comes to the same verdict, and it is the one given
// here: the closing delimiter ends the body with its CR LF, or without it where the declared
// length ends; within a declared length what follows it is the epilogue's.
TEST(MultipartBodyTest, TheVerdictDoesNotDependOnWhereTheBytesAreCut)
{
    const QByteArray part = "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nab\r\ncd";
    const QByteArray next = "GET /next HTTP/1.1\r\n\r\n";
    const auto withLength = [](const QByteArray &body, qint64 length) {
        return "POST /upload HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: "
            + QByteArray::number(length) + "\r\n\r\n" + body;
    };
    const QByteArray withoutLineEnd = part + "\r\n--XyZ--";
    const QString stored = QStringLiteral("/upload|") + QString::fromLatin1(QByteArray("ab\r\ncd").toHex())
        + QStringLiteral("\n/next\nerrors 0, refusal 0");
    const QString refused = QStringLiteral("errors 1, refusal 400");
    const struct
    {
        QByteArray input;
        QString verdict;
    } inputs[] = {
        // The closing delimiter with its line end, without it, and followed by other bytes.
        {multipartHead + part + "\r\n--XyZ--\r\n" + next, stored},
        {multipartHead + withoutLineEnd + "\r\n" + next, stored},
        {multipartHead + withoutLineEnd + next, refused},
        {multipartHead + withoutLineEnd + "X", refused},
        // Within a declared length: the line end, an epilogue, or nothing after the delimiter.
        {withLength(withoutLineEnd + "\r\n", withoutLineEnd.size() + 2) + next, stored},
        {withLength(withoutLineEnd + "\r\nepilogue", withoutLineEnd.size() + 10) + next, stored},
        {withLength(withoutLineEnd, withoutLineEnd.size()) + next, stored},
        // A declared length that ends inside the closing delimiter.
        {withLength(withoutLineEnd, withoutLineEnd.size() - 1) + next, refused},
        // A delimiter followed by a byte that neither a part nor the end may bring.
        {multipartHead + part + "\r\n--XyZQ\r\n" + next, refused},
    };
    for (const auto &[input, verdict] : inputs) {
        SCOPED_TRACE(input.toStdString());
        const QString whole = multipartVerdict(multipartRun(input, SocketPair::Split::AllAtOnce));
        ASSERT_EQ(whole, verdict);
        // Every single cut after the head, and every cut pair around the closing delimiter.
        const qsizetype bodyStart = input.indexOf("\r\n\r\n") + 4;
        const qsizetype end = input.lastIndexOf("XyZ") + 3;
        QList<QList<qsizetype>> cuts;
        for (qsizetype cut = bodyStart; cut < input.size(); ++cut) {
            cuts.append(QList<qsizetype> {cut});
        }
        for (qsizetype first = end - 4; first < qMin(end + 4, input.size()); ++first) {
            for (qsizetype second = first + 1; second < qMin(end + 6, input.size()); ++second) {
                cuts.append(QList<qsizetype> {first, second});
            }
        }
        for (const QList<qsizetype> &cut : std::as_const(cuts)) {
            MultipartRun run;
            run.pair = std::make_unique<SocketPair>();
            ASSERT_TRUE(run.pair->isConnected());
            run.harness = std::make_unique<ReaderHarness>(run.pair->server(), HttpServerLimits());
            qsizetype from = 0;
            for (const qsizetype at : cut) {
                run.pair->writePiece(input.mid(from, at - from));
                from = at;
            }
            run.pair->writePiece(input.mid(from));
            // A request that follows in the same bytes is read on a later turn of the event
            // loop: the verdict is awaited, and a wrong one shows in full when the wait ends.
            test_support::runEventLoopUntil([&] { return multipartVerdict(run) == whole; }, 10000);
            ASSERT_EQ(multipartVerdict(run), whole)
                << "cut at " << cut.first() << (cut.size() > 1 ? "+" : "");
        }
    }
}
