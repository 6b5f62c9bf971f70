#include "listener/PlainHttpRedirect.h"

#include <gtest/gtest.h>

namespace {

const QByteArray PlainRedirectCommonFields
    = "Access-Control-Allow-Headers: Authorization, Origin, X-Requested-With, Content-Type, Accept, "
      "X-Filter\r\n"
      "Access-Control-Allow-Methods: HEAD, GET, OPTIONS, POST, PUT, DELETE\r\n"
      "Cache-Control: private, max-age=0, s-maxage=0, no-cache, no-store\r\n"
      "X-Content-Type-Options: nosniff\r\n";

} // namespace

// The answers given where a plain request is detected, byte for byte, and the heads left to
// the web server: those that announce a body, and those it would not read alike.
TEST(PlainHttpRedirectTest, AnswersBodilessHeadsAndLeavesTheRestToTheWebServer)
{
    struct Case
    {
        QByteArray head;
        QByteArray answer;
        bool keepAlive;
    };
    const QByteArray closing = "Connection: close\r\nContent-Length: 0\r\n\r\n";
    const QList<Case> cases = {
        {"GET /api/v1/rooms?x=1 HTTP/1.1\r\nHost: evil.example:8443\r\n\r\n",
            "HTTP/1.1 301 Moved Permanently\r\n" + PlainRedirectCommonFields
                + "Location: https://192.0.2.7:8443/api/v1/rooms?x=1\r\n" + closing,
            false},
        {"GET / HTTP/1.0\r\nhost:\t127.0.0.1 \r\nConnection: Keep-Alive\r\nAccept: */*\r\n\r\n",
            "HTTP/1.1 301 Moved Permanently\r\nConnection: keep-alive\r\n" + PlainRedirectCommonFields
                + "Location: https://192.0.2.7:8443/\r\nContent-Length: 0\r\n\r\n",
            true},
        // A target that is not a path cannot carry the redirect elsewhere.
        {"HEAD @evil.example/x HTTP/1.1\r\nHost: a\r\n\r\n",
            "HTTP/1.1 301 Moved Permanently\r\n" + PlainRedirectCommonFields
                + "Location: https://192.0.2.7:8443/\r\n" + closing,
            false},
        // Without a usable Host field: the refusal.
        {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n" + PlainRedirectCommonFields + closing, false},
        {"GET / HTTP/1.1\r\nHost: a b\r\nHost: a\r\n\r\n",
            "HTTP/1.1 400 Bad Request\r\n" + PlainRedirectCommonFields + closing, false},
        // For the web server: a body or the promise of one, lines it would not read alike.
        {"POST /api/v1/login HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\n", {}, false},
        {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n", {}, false},
        {"POST / HTTP/1.1\r\nHost: a\r\nContent-Type: text/plain\r\n\r\n", {}, false},
        {"GET / HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\n\r\n", {}, false},
        {"GET / HTTP/1.1\nHost: a\r\n\r\n", {}, false},
        {"GET / HTTP/1.1\r\nHost a\r\n\r\n", {}, false},
        {"GET / HTTP/1.1\r\nHo st: a\r\n\r\n", {}, false},
        {"GET /\xc3\xa9 HTTP/1.1\r\nHost: a\r\n\r\n", {}, false},
        {"GET / HTTP/1.1\r\nHost: \xc3\xa9\r\n\r\n", {}, false},
        {"GET  / HTTP/1.1\r\nHost: a\r\n\r\n", {}, false},
        {"PROPFIND / HTTP/1.1\r\nHost: a\r\n\r\n", {}, false},
        {"GET / HTTP/1.1\r\nHost: a\r\n", {}, false},
        {"GET / HTTP/1.1\r\nHost: a\r\n" + QByteArray("X-A: 1\r\n").repeated(PlainHttpRedirect::MaxFieldCount)
                + "\r\n",
            {}, false},
    };
    const PlainHttpRedirect redirect(HostPort(QStringLiteral("0.0.0.0"), 8443), QSslCertificate());
    for (const Case &testCase : cases) {
        bool keepAlive = !testCase.keepAlive;
        const QByteArray answer
            = redirect.answerTo(testCase.head, QHostAddress(QStringLiteral("192.0.2.7")), 50000, &keepAlive);
        EXPECT_EQ(answer, testCase.answer) << testCase.head.toStdString();
        if (!testCase.answer.isEmpty()) {
            EXPECT_EQ(keepAlive, testCase.keepAlive) << testCase.head.toStdString();
        }
    }
}

// The name and port of the redirect: the listen host unless it is every address, then the
// connection's own address (in brackets for IPv6, without a zone); no port for 443; the port
// the connection reached when the server was told none.
TEST(PlainHttpRedirectTest, TheRedirectNamesTheServer)
{
    struct Case
    {
        HostPort listen;
        QHostAddress local;
        quint16 localPort;
        QByteArray location;
    };
    const QList<Case> cases = {
        {HostPort(QStringLiteral("chat.example.org"), 443), QHostAddress(QStringLiteral("192.0.2.7")), 443,
            "https://chat.example.org/x"},
        {HostPort(QStringLiteral("192.0.2.1"), 0), QHostAddress(QStringLiteral("192.0.2.7")), 4443,
            "https://192.0.2.1:4443/x"},
        {HostPort(QStringLiteral("::"), 8443), QHostAddress(QStringLiteral("fe80::1%1")), 8443,
            "https://[fe80::1]:8443/x"},
        {HostPort(QStringLiteral("::"), 8443), QHostAddress(QStringLiteral("::ffff:192.0.2.9")), 8443,
            "https://192.0.2.9:8443/x"},
    };
    for (const Case &testCase : cases) {
        const PlainHttpRedirect redirect(testCase.listen, QSslCertificate());
        bool keepAlive = false;
        const QByteArray answer
            = redirect.answerTo("GET /x HTTP/1.1\r\nHost: h\r\n\r\n", testCase.local, testCase.localPort, &keepAlive);
        EXPECT_TRUE(answer.contains("\r\nLocation: " + testCase.location + "\r\n"))
            << testCase.location.toStdString() << "\n"
            << answer.toStdString();
    }
}
