/*
 * Checks how a request reads its method name, target, path segments and cookies. No connection is
 * involved: each HttpRequestImpl is built on a null pointer and filled through setUri or
 * setHeaders, after which the getters are compared with expected values. The method and segment
 * tests run over tables, so a new case is one more row.
 */
#include "HttpRequest.h"
#include "impl/HttpRequestImpl.h"

#include "test_support/QtPrinters.h"

#include <gtest/gtest.h>

using http_server_core_impl::HttpRequestImpl;

TEST(HttpRequestTest, MethodNamesInAnyLetterCase)
{
    const struct
    {
        const char *text;
        bool known;
        HttpRequest::Method method;
    } cases[] = {
        {"get", true, HttpRequest::Get},
        {"GET", true, HttpRequest::Get},
        {"Get", true, HttpRequest::Get},
        {"hEaD", true, HttpRequest::Head},
        {"POST", true, HttpRequest::Post},
        {"PUT", true, HttpRequest::Put},
        {"DELETE", true, HttpRequest::Delete},
        {"CONNECT", true, HttpRequest::Connect},
        {"OPTIONS", true, HttpRequest::Options},
        {"TRACE", true, HttpRequest::Trace},
        {"patch", true, HttpRequest::Patch},
        {"PROPFIND", false, HttpRequest::Get},
        {"GETX", false, HttpRequest::Get},
        {"", false, HttpRequest::Get},
    };
    for (const auto &c : cases) {
        // The rows for unknown names expect Get, which is also the starting value, so a failed
        // lookup must not leave another method behind.
        HttpRequest::Method method = HttpRequest::Get;
        EXPECT_EQ(HttpRequest::methodFromString(c.text, &method), c.known) << c.text;
        EXPECT_EQ(method, c.method) << c.text;
    }
}

TEST(HttpRequestTest, TargetGivesPathAndQueryItems)
{
    HttpRequestImpl request(nullptr);
    // In the query, + becomes a space and %2B becomes a plus. The pieces z, without an equals
    // sign, and w=1=2?q=3, with two, give no item, which leaves x and y.
    request.setUri("/a/b?x=1+2&y=%2B&z&w=1=2?q=3");
    EXPECT_EQ(request.path(), "/a/b");
    EXPECT_EQ(request.uri(), "/a/b?x=1+2&y=%2B&z&w=1=2?q=3");
    ASSERT_EQ(request.queryItems().size(), 2);
    EXPECT_EQ(request.queryItems().item("x").value(), "1 2");
    EXPECT_EQ(request.queryItems().item("y").value(), "+");
    EXPECT_FALSE(request.queryItems().contains("z"));
    EXPECT_FALSE(request.queryItems().contains("w"));
    EXPECT_FALSE(request.queryItems().contains("q"));
    EXPECT_FALSE(request.queryItems().contains("X"));
    EXPECT_TRUE(request.queryItems().item("absent").isNull());

    // The path stays percent-encoded while query values are decoded. The trailing %20 and + are
    // expected to vanish from the value, and =v still counts as an item with an empty name.
    request.setUri("/p%20q?name=%C3%BCber%20+&=v");
    EXPECT_EQ(request.path(), "/p%20q");
    EXPECT_EQ(request.queryItems().item("name").value(), QString::fromUtf8("über"));
    EXPECT_TRUE(request.queryItems().contains(""));

    // The same request is used again, so a target without a query must also drop the items of the
    // one before.
    request.setUri("/only");
    EXPECT_EQ(request.path(), "/only");
    EXPECT_TRUE(request.queryItems().isEmpty());
}

TEST(HttpRequestTest, PathSegmentsReadAsNumbers)
{
    // Segments count from zero: in /api/v1/rooms/17 the 17 has index 3. A number too large for
    // qint64, a negative index and a segment of letters are all not found, and a query after the
    // number is no part of it.
    const struct
    {
        const char *path;
        int index;
        bool found;
        qint64 value;
    } cases[] = {
        {"/api/v1/rooms/17", 3, true, 17},
        {"/api/v1/17", 2, true, 17},
        {"//api//v1/rooms/abc", 3, false, 0},
        {"//api//v1/rooms/abc", 4, false, 0},
        {"/api/v1/rooms/-5", 3, true, -5},
        {"/api/v1/rooms/99999999999999999999", 3, false, 0},
        {"/api/v1/rooms/17", -1, false, 0},
        {"/api/v1/rooms/17?x=1", 3, true, 17},
    };
    for (const auto &c : cases) {
        HttpRequestImpl request(nullptr);
        request.setUri(c.path);
        qint64 value = 0;
        EXPECT_EQ(request.pathSegmentToInt64(c.index, &value), c.found) << c.path << " " << c.index;
        EXPECT_EQ(value, c.value) << c.path;
    }
}

TEST(HttpRequestTest, CookieLookupIsExactAndFirstWins)
{
    HttpRequestImpl request(nullptr);
    HttpHeaders headers;
    // Names that differ only in case are separate cookies. The repeated SessionId still counts
    // towards the three, but lookup returns its first value, one, and not three.
    headers.addHeader("cookie", "SessionId=one; sessionid=two; SessionId=three");
    request.setHeaders(headers);
    EXPECT_EQ(request.cookies().size(), 3);
    EXPECT_EQ(request.cookie("SessionId").value(), "one");
    EXPECT_EQ(request.cookie("sessionid").value(), "two");
    EXPECT_TRUE(request.cookie("SESSIONID").isNull());
}
