/*
 * Drives session handling through a real HttpServer whose clock is a test variable, so expiry is
 * checked without waiting. Each simulated request builds its own context, and what must survive
 * from one to the next is held by the server and reached through the cookie's id. Expired sessions
 * go either when their id is looked up again or when the pool's service() sweeps.
 */
#include "HttpSession.h"
#include "HttpRequestContext.h"
#include "HttpResponse.h"
#include "HttpServer.h"
#include "impl/HttpRequestImpl.h"
#include "impl/HttpSessionPool.h"

#include "test_support/QtPrinters.h"

#include <QPointer>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class HttpSessionTest : public ::testing::Test
{
protected:
    HttpSessionTest()
    {
        // The lambda reads m_now on each call, so a test moves the server's time just by adding to
        // the member.
        m_server.setClock([this] { return m_now; });
    }

    // A request carrying the cookie (none when empty) looks its session up.
    HttpSession *lookUp(const QByteArray &sessionId, QStringList *setCookies = nullptr)
    {
        auto *request = new http_server_core_impl::HttpRequestImpl(nullptr);
        HttpHeaders headers;
        if (!sessionId.isEmpty()) {
            headers.addHeader("Cookie", "other=1; SessionId=" + sessionId);
        }
        request->setHeaders(headers);
        HttpRequestContext context(&m_server, request);
        HttpSession *session = context.session();
        // Asking the same context twice must give the same session, not create a second one.
        EXPECT_EQ(context.session(), session);
        if (setCookies != nullptr) {
            *setCookies = context.response()->headers().values("Set-Cookie");
        }
        return session;
    }

    qint64 m_now = 1700000000000;
    HttpServer m_server;
};

constexpr qint64 httpSessionMinute = 60000;

} // namespace

TEST_F(HttpSessionTest, ANewSessionIsAnnouncedOnceAndFoundAgain)
{
    QStringList cookies;
    HttpSession *session = lookUp("", &cookies);
    ASSERT_NE(session, nullptr);
    // The id must be exactly 40 lowercase hex digits, nothing before or after.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{40}$").match(QString::fromLatin1(session->id())).hasMatch());
    EXPECT_EQ(cookies, QStringList({"SessionId=" + session->id() + ";Path=/;HttpOnly;SameSite=Strict;"}));
    EXPECT_EQ(lookUp(session->id(), &cookies), session);
    EXPECT_TRUE(cookies.isEmpty());
    EXPECT_NE(lookUp("0123"), session);
    EXPECT_NE(lookUp("", &cookies)->id(), session->id());
}

TEST_F(HttpSessionTest, SessionsExpireThirtyMinutesAfterTheirLastLookup)
{
    HttpSession *session = lookUp("");
    const QByteArray id = session->id();
    m_now += 29 * httpSessionMinute;
    EXPECT_EQ(lookUp(id), session);
    EXPECT_EQ(session->lastAccessTime(), m_now);
    // Now 58 minutes after creation but 29 after the last lookup: the session survives only
    // because the lookup renewed it.
    m_now += 29 * httpSessionMinute;
    EXPECT_EQ(lookUp(id), session);

    // QPointer turns null when its object is deleted, so the check below never touches a dangling
    // pointer.
    const QPointer<HttpSession> guarded = session;
    m_now += 31 * httpSessionMinute;
    QStringList cookies;
    HttpSession *fresh = lookUp(id, &cookies);
    EXPECT_TRUE(guarded.isNull());
    EXPECT_NE(fresh->id(), id);
    EXPECT_EQ(cookies.size(), 1);

    // The sweep deletes what nobody looked up.
    const QPointer<HttpSession> idle = fresh;
    m_now += 31 * httpSessionMinute;
    // Being 31 minutes idle does not lower the count by itself; the session stays until service()
    // runs.
    EXPECT_EQ(m_server.sessionCount(), 1);
    m_server.findChild<http_server_core_impl::HttpSessionPool *>()->service();
    EXPECT_TRUE(idle.isNull());
    EXPECT_EQ(m_server.sessionCount(), 0);
}

TEST_F(HttpSessionTest, TheCapDropsTheLeastRecentlyUsed)
{
    HttpServerLimits limits;
    limits.maxSessions = 3;
    m_server.setLimits(limits);
    const QPointer<HttpSession> first = lookUp("");
    const QPointer<HttpSession> second = lookUp("");
    const QPointer<HttpSession> third = lookUp("");
    // One millisecond makes the next lookup of first later than the creation of second and third,
    // which share one timestamp. The fourth session then exceeds the cap of 3, and second, the
    // older of those two, goes.
    m_now += 1;
    EXPECT_EQ(lookUp(first->id()), first);
    const QPointer<HttpSession> fourth = lookUp("");
    EXPECT_TRUE(second.isNull());
    EXPECT_FALSE(first.isNull());
    EXPECT_FALSE(third.isNull());
    EXPECT_FALSE(fourth.isNull());
    EXPECT_EQ(m_server.sessionCount(), 3);
}

TEST_F(HttpSessionTest, AContextSeesItsSessionGoneOnceThePoolDeletedIt)
{
    auto *request = new http_server_core_impl::HttpRequestImpl(nullptr);
    HttpRequestContext context(&m_server, request);
    HttpSession *session = context.session();
    ASSERT_NE(session, nullptr);
    m_now += 31 * httpSessionMinute;
    m_server.findChild<http_server_core_impl::HttpSessionPool *>()->service();
    EXPECT_EQ(context.session(), nullptr);
}
