/*
 * Asks a running server for files over real connections and checks which part of the file comes
 * back. Each test writes its files into a temporary folder, and fetch() requests them through
 * /file with extra header lines. header() then picks single fields out of the raw response, so
 * that status, fields and body are compared byte for byte.
 */
#include "HttpServerFixture.h"

#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class HttpRangeTest : public HttpServerFixture
{
protected:
    // The response to a GET of the file with the extra header lines.
    QByteArray fetch(const QString &path, const QByteArray &extra, const QString &type = QString())
    {
        HttpRawClient client(port(), false);
        QByteArray target = "/file?path=" + path.toUtf8();
        if (!type.isEmpty()) {
            target += "&type=" + type.toUtf8();
        }
        client.send("GET " + target + " HTTP/1.1\r\n" + extra + "\r\n");
        // The request is sent first and the answer is read only after the connection has closed,
        // so received() is not looked at halfway through a response.
        client.waitClosed();
        return client.received();
    }

    static QByteArray header(const QByteArray &response, const QByteArray &name)
    {
        const qsizetype start = response.indexOf("\r\n" + name + ": ");
        // The placeholder tells a missing field from one with an empty value.
        if (start < 0) {
            return "<none>";
        }
        // The four extra bytes are the CR LF before the name and the colon and space after it: for
        // "ETag" the value begins 8 bytes after start.
        const qsizetype valueStart = start + name.size() + 4;
        return response.mid(valueStart, response.indexOf("\r\n", valueStart) - valueStart);
    }
};

} // namespace

TEST_F(HttpRangeTest, RangesOverATenByteAndAnEmptyFile)
{
    startServer();
    test_support::TemporaryFolder folder;
    const QString ten = folder.writeFile("ten.bin", "0123456789");
    const QString empty = folder.writeFile("empty.bin", "");
    const QByteArray etag = header(fetch(ten, ""), "ETag");
    // The If-Range rows below are built from this tag, so a missing one has to end the test here.
    ASSERT_EQ(etag.size(), 40);
    // "bytes=-3" means the last three bytes, 7 to 9 of 10, and an end beyond the file is cut to
    // byte 9. A start at or past the end gives 416, so an empty file has no range to offer. A
    // reversed range, a list, another unit or a number too large for qint64 is ignored and the
    // whole file is sent. If-Range keeps the range for the exact current tag; another tag or a
    // date brings the whole file.
    const struct
    {
        QString file;
        QByteArray extra;
        QByteArray status;
        QByteArray contentRange;
        QByteArray body;
    } cases[] = {
        {ten, "Range: bytes=4-\r\n", "206 Partial Content", "bytes 4-9/10", "456789"},
        {ten, "Range: bytes=4-5\r\n", "206 Partial Content", "bytes 4-5/10", "45"},
        {ten, "Range: bytes=-3\r\n", "206 Partial Content", "bytes 7-9/10", "789"},
        {ten, "Range: bytes=-20\r\n", "206 Partial Content", "bytes 0-9/10", "0123456789"},
        {ten, "Range: bytes=8-100\r\n", "206 Partial Content", "bytes 8-9/10", "89"},
        {ten, "Range: bytes=10-\r\n", "416 Requested range not satisfiable", "bytes */10", ""},
        {empty, "Range: bytes=0-\r\n", "416 Requested range not satisfiable", "bytes */0", ""},
        {ten, "Range: bytes=5-2\r\n", "200 OK", "<none>", "0123456789"},
        {ten, "Range: bytes=0-1,4-5\r\n", "200 OK", "<none>", "0123456789"},
        {ten, "Range: bytes=" + QByteArray("0-9,").repeated(3000) + "0-9\r\n", "200 OK", "<none>",
            "0123456789"},
        {ten, "Range: items=0-\r\n", "200 OK", "<none>", "0123456789"},
        {ten, "Range: bytes=12345678901234567890-\r\n", "200 OK", "<none>", "0123456789"},
        {ten, "Range: bytes=4-\r\nIf-Range: " + etag + "\r\n", "206 Partial Content", "bytes 4-9/10",
            "456789"},
        {ten, "Range: bytes=4-\r\nIf-Range: x" + etag + "\r\n", "200 OK", "<none>", "0123456789"},
        {ten, "Range: bytes=4-\r\nIf-Range: Sat, 09 Mar 2024 07:05:03 GMT\r\n", "200 OK", "<none>",
            "0123456789"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.extra.toStdString());
        const QByteArray response = fetch(c.file, c.extra);
        EXPECT_TRUE(response.startsWith("HTTP/1.1 " + c.status + "\r\n")) << response.toStdString();
        EXPECT_EQ(header(response, "Content-Range"), c.contentRange);
        EXPECT_EQ(header(response, "Content-Length"), QByteArray::number(c.body.size()));
        EXPECT_EQ(response.mid(response.indexOf("\r\n\r\n") + 4), c.body);
        EXPECT_EQ(header(response, "Accept-Ranges"), c.status == "200 OK" ? QByteArray("bytes") : "<none>");
    }
}

TEST_F(HttpRangeTest, OnlyOctetStreamFilesOfferRangesAndTagsFollowTheModificationTime)
{
    startServer();
    test_support::TemporaryFolder folder;
    const QString path = folder.writeFile("ten.bin", "0123456789");
    // The second type differs from the usual spelling in letter case alone and still gets no
    // ranges. "If-Range: x" would give 200 in any case, so it is the missing Accept-Ranges and
    // ETag that show the difference.
    for (const QString &type : {QString("text/plain"), QString("Application/Octet-Stream")}) {
        const QByteArray response = fetch(path, "Range: bytes=4-\r\nIf-Range: x\r\n", type);
        EXPECT_TRUE(response.startsWith("HTTP/1.1 200 OK\r\n"));
        EXPECT_EQ(header(response, "Accept-Ranges"), QByteArray("<none>"));
        EXPECT_EQ(header(response, "ETag"), QByteArray("<none>"));
    }
    const QByteArray before = header(fetch(path, ""), "ETag");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Only the time changes, by an hour, while path and content stay the same, so a new tag must
    // come from the modification time.
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    const QByteArray after = header(fetch(path, ""), "ETag");
    EXPECT_EQ(before.size(), 40);
    EXPECT_NE(before, after);
}

TEST_F(HttpRangeTest, LargeBodiesArriveWholeInSlices)
{
    startServer();
    test_support::TemporaryFolder folder;
    QByteArray content;
    for (int i = 0; i < 100000; ++i) {
        // The pattern repeats every 23 bytes, which divides neither 1000 nor 4096, so a lost or
        // doubled block of such a size would shift the letters and show.
        content += char('a' + i % 23);
    }
    const QString path = folder.writeFile("large.bin", content);
    // A client that reads slowly makes the socket take pieces in part.
    HttpRawClient client(port(), false);
    client.socket()->setReadBufferSize(1000);
    client.send("GET /file?path=" + path.toUtf8() + " HTTP/1.1\r\nRange: bytes=1234-\r\n\r\n");
    client.waitClosed(5000);
    const QByteArray response = client.received();
    EXPECT_EQ(response.mid(response.indexOf("\r\n\r\n") + 4), content.mid(1234));
}
