/*
 * Exercises a response on its own, with no connection behind it. The first two tests count
 * responseReady signals to tell calls that only prepare a response from those that send it: a byte
 * array body leaves the count at zero, while a redirect or an unusable device raises it. The last
 * test covers the status code type and its phrases.
 */
#include "HttpResponse.h"
#include "HttpResponseStatusCode.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QBuffer>

#include <gtest/gtest.h>

TEST(HttpResponseTest, ANewResponseAndItsSendingOperations)
{
    HttpResponse response;
    EXPECT_EQ(response.statusCode().value(), 200);
    EXPECT_EQ(response.headers().toByteArray(), QByteArray("Connection: keep-alive\r\n"));
    EXPECT_EQ(response.messageBody(), nullptr);
    EXPECT_EQ(response.statusLine(), QByteArray("HTTP/1.1 200 OK"));

    int ready = 0;
    QObject::connect(&response, &HttpResponse::responseReady, [&ready] { ++ready; });
    response.setMessageBody(QByteArray("abc"));
    EXPECT_EQ(ready, 0);
    ASSERT_NE(response.messageBody(), nullptr);
    EXPECT_EQ(response.messageBody()->readAll(), QByteArray("abc"));

    HttpCookie a("a", "1");
    HttpCookie b("b", "2");
    response.addCookie(a);
    response.addCookie(b);
    // Each cookie keeps a header value of its own, in the order added, so the second does not
    // replace the first.
    EXPECT_EQ(response.headers().values("set-cookie"), QStringList({"a=1;", "b=2;"}));

    // 200 is no redirection code, so the response is expected to fall back to 303. The redirect
    // also sends, which takes the count from 0 to 1.
    response.redirect("/there", 200);
    EXPECT_EQ(response.statusCode().value(), 303);
    EXPECT_EQ(response.headers().header("Location"), "/there");
    EXPECT_EQ(ready, 1);
}

TEST(HttpResponseTest, AClosedDeviceStillSendsTheResponseWithoutBody)
{
    test_support::LogCapture log;
    HttpResponse response;
    response.setContentType("application/octet-stream");
    int ready = 0;
    QObject::connect(&response, &HttpResponse::responseReady, [&ready] { ++ready; });
    // A null device sends nothing. The buffer after it is never opened, so it cannot be read and
    // the response goes out at once without a body.
    response.setMessageBody(static_cast<QIODevice *>(nullptr));
    EXPECT_EQ(ready, 0);
    auto *closed = new QBuffer(&response);
    response.setMessageBody(closed);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(response.messageBody(), nullptr);
    EXPECT_FALSE(response.headers().hasHeader("ETag"));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Failed to set QIODevice for Read/Write"));
}

TEST(HttpResponseTest, ReasonPhrases)
{
    test_support::LogCapture log;
    // A code without a phrase of its own takes the name of its hundred, as 226 gives Success.
    // Outside 100 to 599 the phrase is the number itself, and for 600 a critical message is logged
    // too.
    const struct
    {
        int code;
        const char *phrase;
    } cases[] = {{100, "Continue"}, {206, "Partial Content"}, {416, "Requested range not satisfiable"},
        {505, "HTTP Version not supported"}, {102, "Informational"}, {226, "Success"}, {306, "Redirection"},
        {308, "Redirection"}, {418, "Client-Error"}, {599, "Server-Error"}, {99, "99"}, {600, "600"}};
    for (const auto &c : cases) {
        EXPECT_EQ(HttpResponseStatusCode(c.code).reasonPhrase(), QString(c.phrase)) << c.code;
    }
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Unexpected m_value: 600"));
    EXPECT_TRUE(HttpResponseStatusCode(307).isRedirection());
    EXPECT_FALSE(HttpResponseStatusCode(400).isRedirection());
}
