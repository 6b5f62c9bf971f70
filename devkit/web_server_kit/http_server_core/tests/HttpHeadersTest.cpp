/*
 * Checks how header fields are stored, looked up, refused and written out, and how cookies are
 * read from a Cookie field and turned into Set-Cookie text. Most tests build a small HttpHeaders,
 * ask it for a derived value and compare that with a table or a fixed text. The random cookie test
 * looks at properties of the result instead, as its input has no expected text.
 */
#include "HttpHeaders.h"
#include "HttpCookie.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

TEST(HttpHeadersTest, LookupsIgnoreLetterCaseAndKeepOrder)
{
    HttpHeaders headers;
    headers.addHeader("Content-Length", "12");
    headers.addHeader("Connection", "keep-alive");
    EXPECT_EQ(headers.header("content-length"), "12");
    EXPECT_EQ(headers.contentLength(), 12);
    EXPECT_TRUE(headers.hasHeader("CONNECTION"));
    EXPECT_EQ(headers.header("Absent"), QString());
    EXPECT_FALSE(headers.hasHeader("Absent"));

    // The old field is replaced although its name differs in letter case: the count stays at two,
    // and the entry takes the new spelling, which toByteArray() then shows.
    headers.setHeader("connection", "close");
    ASSERT_EQ(headers.size(), 2);
    EXPECT_EQ(headers.entries().last(), HttpNameValuePair("connection", "close"));

    headers.addHeader("Set-Cookie", "a=1;");
    headers.addHeader("Set-Cookie", "b=2;");
    EXPECT_EQ(headers.values("set-cookie"), QStringList({"a=1;", "b=2;"}));
    EXPECT_EQ(headers.toByteArray(),
        QByteArray("Content-Length: 12\r\nconnection: close\r\nSet-Cookie: a=1;\r\nSet-Cookie: b=2;\r\n"));
    headers.removeHeader("SET-COOKIE");
    EXPECT_FALSE(headers.hasHeader("Set-Cookie"));
    EXPECT_EQ(HttpHeaders().toByteArray(), QByteArray());
}

// Anything that is not a plain decimal number gives -1, the same as a missing field. The value
// 9223372036854775808 is one above the largest qint64. The text with nineteen zeros before the 1
// is refused too, although its value would fit, so the length of the text counts as well.
TEST(HttpHeadersTest, ContentLengthIsDigitsOnly)
{
    const struct
    {
        const char *value;
        qint64 expected;
    } cases[] = {
        {"0", 0},
        {"209715200", 209715200},
        {"999999999999999999", Q_INT64_C(999999999999999999)},
        {"12abc", -1},
        {"+5", -1},
        {"-5", -1},
        {"5 5", -1},
        {"5,5", -1},
        {"0x10", -1},
        {"", -1},
        {"9223372036854775808", -1},
        {"00000000000000000001", -1},
    };
    for (const auto &c : cases) {
        HttpHeaders headers;
        headers.addHeader("Content-Length", c.value);
        EXPECT_EQ(headers.contentLength(), c.expected) << c.value;
    }
    EXPECT_EQ(HttpHeaders().contentLength(), -1);
}

TEST(HttpHeadersTest, NamesAndValuesWithLineBreaksOrNulAreRefused)
{
    test_support::LogCapture log;
    const QString bad[]
        = {QString("a\r\nSet-Cookie: x=1"), QString("a\nb"), QString("a\rb"), QString(QChar(0))};
    // Each text is tried as a value and as a name. A line break let through would start a new
    // field in the output, as the first text shows. A refused call must also leave X-Kept
    // untouched.
    for (const QString &text : bad) {
        HttpHeaders headers;
        headers.addHeader("X-Kept", "1");
        EXPECT_FALSE(headers.setHeader("X-Test", text));
        EXPECT_FALSE(headers.addHeader("X-Test", text));
        EXPECT_FALSE(headers.addHeader(text, "value"));
        EXPECT_EQ(headers.toByteArray(), QByteArray("X-Kept: 1\r\n"));
    }
    EXPECT_FALSE(HttpHeaders().addHeader(QString(), "v"));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Refused header field"));
    // The value may be a secret: it never reaches the log.
    EXPECT_FALSE(log.contains("Set-Cookie: x=1"));
}

// The media type and the parameter name match in any letter case, quotes around the boundary are
// dropped, and other parameters may come first. Types other than multipart/form-data give no
// boundary.
TEST(HttpHeadersTest, MultipartBoundaryIsTheBoundaryParameter)
{
    const struct
    {
        const char *contentType;
        const char *boundary;
    } cases[] = {
        {"multipart/form-data; boundary=abc", "abc"},
        {"Multipart/Form-Data; boundary=abc", "abc"},
        {"multipart/form-data;boundary=----WebKitFormBoundary7MA4YWxk", "----WebKitFormBoundary7MA4YWxk"},
        {"multipart/form-data; boundary=\"a b:c\"", "a b:c"},
        {"multipart/form-data; charset=utf-8; boundary=xyz", "xyz"},
        {"multipart/form-data; BOUNDARY=xyz ", "xyz"},
        {"multipart/form-data", ""},
        {"multipart/form-data;", ""},
        {"multipart/form-data; boundary=", ""},
        {"multipart/mixed; boundary=abc", ""},
        {"text/plain; boundary=abc", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        HttpHeaders headers;
        headers.addHeader("content-type", c.contentType);
        EXPECT_EQ(headers.multipartBoundary(), QByteArray(c.boundary)) << c.contentType;
        // A multipart type without a usable boundary does not count as multipart, since its parts
        // could not be told apart.
        EXPECT_EQ(headers.isMultipart(), QByteArray(c.boundary).size() > 0) << c.contentType;
    }
}

TEST(HttpCookieTest, CookieFieldPiecesWithOneEqualsSignBecomeCookies)
{
    HttpHeaders headers;
    // Of the six pieces between semicolons, "b=x=y" has two equals signs, one is empty and "c" has
    // none, so three remain. Spaces around names and values go, and the second "a" is kept as a
    // cookie of its own.
    headers.addHeader("Cookie", "a=1; b=x=y;; c; d = 4 ;a=2");
    const QList<HttpCookie> cookies = HttpCookie::parseCookieHeader(headers);
    ASSERT_EQ(cookies.size(), 3);
    EXPECT_EQ(cookies.at(0).name(), "a");
    EXPECT_EQ(cookies.at(0).value(), "1");
    EXPECT_EQ(cookies.at(1).name(), "d");
    EXPECT_EQ(cookies.at(1).value(), "4");
    EXPECT_EQ(cookies.at(2).value(), "2");
    EXPECT_FALSE(cookies.at(0).isNull());
    EXPECT_TRUE(HttpCookie::parseCookieHeader(HttpHeaders()).isEmpty());
}

TEST(HttpCookieTest, GarbageCookieFieldsNeverFail)
{
    // The fixed seed yields the same 200 texts in every run, so a failure can be repeated.
    QRandomGenerator random(7);
    const char alphabet[] = "=; \t\"a%\\,\x01\xff";
    for (int round = 0; round < 200; ++round) {
        QByteArray text;
        const int length = int(random.bounded(200));
        for (int i = 0; i < length; ++i) {
            // The size less one leaves out the literal's closing NUL.
            text += alphabet[random.bounded(int(sizeof(alphabet) - 1))];
        }
        HttpHeaders headers;
        headers.addHeader("Cookie", QString::fromLatin1(text));
        for (const HttpCookie &cookie : HttpCookie::parseCookieHeader(headers)) {
            // Semicolons separate the pieces, and a piece with a second equals sign is dropped, so
            // neither can turn up here.
            EXPECT_FALSE(cookie.name().contains(';'));
            EXPECT_FALSE(cookie.value().contains('='));
        }
    }
}

TEST(HttpCookieTest, SetCookieTexts)
{
    // A null cookie gives no text at all, while a named cookie with an empty value is still
    // written.
    EXPECT_EQ(HttpCookie().toSetCookieValue(), QString());
    EXPECT_EQ(HttpCookie("x", "").toSetCookieValue(), "x=;");

    HttpCookie negative("n", "v");
    negative.setMaxAge(-1);
    EXPECT_EQ(negative.toSetCookieValue(), "n=v;Max-Age=-1;");

    HttpCookie full("SessionId", "abc");
    full.setPath("/");
    full.setExpires(QDateTime(QDate(2024, 3, 9), QTime(7, 5, 3), Qt::UTC));
    full.setDomain("example.org");
    full.setMaxAge(3600);
    full.setSecure(true);
    full.setHttpOnly(true);
    full.setSameSite("Strict");
    EXPECT_EQ(full.toSetCookieValue(),
        "SessionId=abc;Path=/;Expires=Sat, 09 Mar 2024 07:05:03 GMT;Domain=example.org;Max-Age=3600;Secure;"
        "HttpOnly;SameSite=Strict;");

    // Attributes that were not set are left out of the text.
    HttpCookie session("SessionId", "abc");
    session.setPath("/");
    session.setHttpOnly(true);
    session.setSameSite("Strict");
    EXPECT_EQ(session.toSetCookieValue(), "SessionId=abc;Path=/;HttpOnly;SameSite=Strict;");
}
