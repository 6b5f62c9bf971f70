/*
 * Runs the real curl program against the test server, so that requests are framed by an
 * independent client. Each test starts the server on the transport it gets as parameter, runs curl
 * through the fixture and compares what curl printed with the bytes the fixture's handlers should
 * give. Uploads and ranges use files in a temporary folder that lives as long as the test. The
 * list at the end repeats every test for four transports.
 */
#include "HttpServerFixture.h"

#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

class HttpServerCurlTest : public HttpServerFixture, public ::testing::WithParamInterface<HttpTestTransport>
{
};

// The fixed seed gives the same bytes on every run. Data is written as whole 32-bit words, so size
// must be a multiple of four to fill the array: 300000 bytes take 75000 words.
QByteArray httpCurlRandomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

} // namespace

TEST_P(HttpServerCurlTest, GetHeadAndPostBodies)
{
    startServer(GetParam());
    test_support::TemporaryFolder folder;

    HttpPeerResult get = runCurl({url("/hello")});
    EXPECT_EQ(get.exitCode, 0) << get.errors.toStdString();
    EXPECT_EQ(get.output, QByteArray("hello"));

    // HEAD: the head with the body's length, and no body bytes.
    HttpPeerResult head = runCurl({"-I", url("/hello")});
    EXPECT_EQ(head.exitCode, 0) << head.errors.toStdString();
    EXPECT_TRUE(head.output.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(head.output.contains("Content-Length: 5\r\n"));
    EXPECT_TRUE(head.output.endsWith("\r\n\r\n"));

    // Random bytes include zeros and line breaks, which --data-binary sends unchanged. The result
    // is compared with EXPECT_TRUE so that a mismatch does not print both arrays.
    const QByteArray body = httpCurlRandomBytes(300000, 3);
    const QString bodyPath = folder.writeFile("body.bin", body);
    HttpPeerResult post
        = runCurl({"--data-binary", "@" + bodyPath, "-H", "Content-Type: application/x-test", url("/echo")});
    EXPECT_EQ(post.exitCode, 0) << post.errors.toStdString();
    EXPECT_TRUE(post.output == body);

    // A chunked body is not read: 501, and the connection ends.
    HttpPeerResult chunked = runCurl({"-o", "/dev/null", "-w", "%{http_code}", "-H",
        "Transfer-Encoding: chunked", "--data-binary", "@" + bodyPath, url("/echo")});
    // The answer's body goes to /dev/null and -w prints the status code, so the whole output is
    // these three digits.
    EXPECT_EQ(chunked.output, QByteArray("501")) << chunked.errors.toStdString();
}

TEST_P(HttpServerCurlTest, MultipartUploadsWithAndWithoutExpect)
{
    startServer(GetParam());
    test_support::TemporaryFolder folder;
    // Large enough for curl to ask "Expect: 100-continue".
    const QByteArray big = httpCurlRandomBytes(3 * 1048576, 5);
    // The content has a line that starts with two dashes, as a boundary line does. A parser that
    // cut there would change the size and hash of the part.
    const QByteArray small("a\r\n--not a boundary\r\n");
    const QString bigPath = folder.writeFile("big file.bin", big);
    const QString smallPath = folder.writeFile("small.txt", small);
    HttpPeerResult upload
        = runCurl({"-F", "title=Grüße", "-F", "file=@" + bigPath, "-F", "note=@" + smallPath, url("/echo")});
    EXPECT_EQ(upload.exitCode, 0) << upload.errors.toStdString();
    // This mirrors the /echo handler: name, file name, size and SHA-1 for each part, in the order
    // of the -F options. The title has no file name, hence its two bars in a row, and its size
    // counts UTF-8 bytes, 7 for the five letters.
    const QByteArray expected = "title||" + QByteArray::number(QByteArray("Grüße").size()) + '|'
        + QCryptographicHash::hash("Grüße", QCryptographicHash::Sha1).toHex() + "\nfile|big file.bin|"
        + QByteArray::number(big.size()) + '|'
        + QCryptographicHash::hash(big, QCryptographicHash::Sha1).toHex() + "\nnote|small.txt|"
        + QByteArray::number(small.size()) + '|'
        + QCryptographicHash::hash(small, QCryptographicHash::Sha1).toHex() + '\n';
    EXPECT_EQ(upload.output, expected);
    EXPECT_TRUE(upload.errors.isEmpty()) << upload.errors.toStdString();
}

TEST_P(HttpServerCurlTest, KeepAliveOnlyWhenAsked)
{
    startServer(GetParam());
    // One curl process fetches three addresses, so a connection that stays open is used again
    // twice. The check counts curl's own message, which -v writes to the error output.
    HttpPeerResult kept = runCurl(
        {"-v", "-H", "Connection: keep-alive", url("/hello"), url("/hello?again"), url("/hello?third")});
    EXPECT_EQ(kept.output, QByteArray("hellohellohello"));
    EXPECT_EQ(kept.errors.count("Re-using existing connection"), 2) << kept.errors.toStdString();

    // Without the request header the server must answer with Connection: close, and curl then
    // connects anew for the second address.
    HttpPeerResult closed = runCurl({"-v", url("/hello"), url("/hello?again")});
    EXPECT_EQ(closed.output, QByteArray("hellohello"));
    EXPECT_FALSE(closed.errors.contains("Re-using existing connection")) << closed.errors.toStdString();
    EXPECT_TRUE(closed.errors.contains("< Connection: close"));
}

TEST_P(HttpServerCurlTest, RangesAndCookies)
{
    startServer(GetParam());
    test_support::TemporaryFolder folder;
    const QString path = folder.writeFile("ten.bin", "0123456789");
    const QString fileUrl = url("/file?path=" + path);
    // Of ten bytes, 4- asks for offsets 4 to 9, which are six bytes. With -D - the head comes on
    // the same output as the body, so both can be checked.
    HttpPeerResult range = runCurl({"-r", "4-", "-D", "-", fileUrl});
    EXPECT_TRUE(range.output.startsWith("HTTP/1.1 206 Partial Content\r\n")) << range.output.toStdString();
    EXPECT_TRUE(range.output.contains("Content-Range: bytes 4-9/10\r\n"));
    EXPECT_TRUE(range.output.endsWith("\r\n\r\n456789"));
    HttpPeerResult closed = runCurl({"-r", "2-4", fileUrl});
    EXPECT_EQ(closed.output, QByteArray("234"));
    // A range without a start counts from the end: -3 gives the last three bytes.
    HttpPeerResult suffix = runCurl({"-r", "-3", fileUrl});
    EXPECT_EQ(suffix.output, QByteArray("789"));

    // The session cookie comes once and carries "Secure;" on TLS only.
    const QString jar = folder.filePath("jar.txt");
    HttpPeerResult first = runCurl({"-D", "-", "-c", jar, url("/session")});
    EXPECT_EQ(first.output.count("Set-Cookie: SessionId="), 1);
    EXPECT_EQ(first.output.contains("Secure;"), m_isTls);
    EXPECT_TRUE(first.output.contains("HttpOnly;SameSite=Strict;"));
    // The handler sends the session id as the body, so it is what follows the last blank line; the
    // 4 skips that line's own characters.
    const QByteArray id = first.output.mid(first.output.lastIndexOf("\r\n\r\n") + 4);
    EXPECT_EQ(id.size(), 40);
    // Sending the cookie back from the jar must find the same session: no new cookie, the same id,
    // and still one session on the server.
    HttpPeerResult second = runCurl({"-D", "-", "-b", jar, url("/session")});
    EXPECT_FALSE(second.output.contains("Set-Cookie"));
    EXPECT_TRUE(second.output.endsWith(id));
    EXPECT_EQ(m_server->sessionCount(), 1);
}

// The last argument names each instance after its transport, so a failure shows which one it was.
// The names must be unique and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Transports, HttpServerCurlTest,
    ::testing::Values(HttpTestTransport::Plain, HttpTestTransport::PlainSslSocket, HttpTestTransport::Tls,
        HttpTestTransport::ServerTls),
    [](const ::testing::TestParamInfo<HttpTestTransport> &info) {
        switch (info.param) {
        case HttpTestTransport::Plain:
            return "Plain";
        case HttpTestTransport::PlainSslSocket:
            return "PlainSslSocket";
        case HttpTestTransport::Tls:
            return "Tls";
        case HttpTestTransport::ServerTls:
            return "ServerTls";
        }
        return "";
    });
