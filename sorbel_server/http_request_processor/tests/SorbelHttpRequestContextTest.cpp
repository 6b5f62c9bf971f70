/*
 * Checks two things about request contexts: which user each one reports, and when its answer is
 * let go. The contexts are built directly around fake requests, so a test can hold several at once
 * and act on them in a chosen order. The user and missing-answer tests need only a bare server
 * made with null arguments, while the commit test needs a real engine and database, because there
 * the answer depends on the state of a transaction. A counter attached before the answer is sent
 * tells whether it left at once, later or twice.
 */
#include "support/FakeHttpRequest.h"
#include "support/HttpTestServer.h"

#include "Engine.h"
#include "HttpResponse.h"
#include "RequestHandler.h"
#include "SQLiteDatabase.h"
#include "User.h"
#include "UserEngine.h"
#include "impl/HttpRequestProcessorImpl.h"
#include "impl/HttpToSorbelProtocolRequestHandler.h"
#include "impl/HttpToSorbelProtocolRequestRoutine.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/SorbelHttpServer.h"
#include "impl/SorbelHttpSession.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <gtest/gtest.h>

using namespace http_request_processor_impl;
using http_test::FakeHttpRequest;

namespace {

// A response without a body and a body that is not a JSON object both give an empty object, so a
// comparison with expected fields fails instead of crashing.
QJsonObject contextTestBody(HttpResponse *response)
{
    QIODevice *body = response->messageBody();
    if (body == nullptr) {
        return {};
    }
    // readAll starts at the device's current position, so rewinding first makes the result
    // independent of earlier reads or writes.
    body->seek(0);
    return QJsonDocument::fromJson(body->readAll()).object();
}

// Counts the responseReady signals of a context.
class ReadyCounter
{
public:
    explicit ReadyCounter(HttpRequestContext *context)
    {
        // The context is also the receiver, so the connection ends with it. The lambda keeps a
        // pointer to this counter, which therefore must stay in place for as long as the context
        // can still emit.
        QObject::connect(context, &HttpRequestContext::responseReady, context, [this] { ++m_count; });
    }
    int count() const { return m_count; }

private:
    int m_count = 0;
};

// A route whose protocol handler is given by the test.
class ContextTestProtocolHandler : public HttpToSorbelProtocolRequestHandler
{
public:
    const HttpRoute &route() const override
    {
        static const HttpRoute route(HttpRequest::Get, QStringLiteral("^/test$"));
        return route;
    }
    client_server_protocol::Request *createRequest(SorbelHttpRequestContext *, JsonResponse &) override
    {
        // The test passes its own handler straight to runProtocolHandler, so no protocol request
        // has to be built here.
        return nullptr;
    }
    void handleResponse(SorbelHttpRequestContext *, const client_server_protocol::Response &) override { }
};

} // namespace

TEST(SorbelHttpRequestContextTest, TwoRequestsOnOneHttpSessionKeepTheirOwnUsers)
{
    SorbelHttpServer httpServer(nullptr, nullptr, nullptr);
    auto *first
        = new SorbelHttpRequestContext(&httpServer, new FakeHttpRequest(HttpRequest::Get, "/api/v1/status"));
    first->setAuthenticatedUser(1, "session-1");
    auto *session = qobject_cast<SorbelHttpSession *>(first->session());
    ASSERT_NE(session, nullptr);
    // Sending the first context's session id back as a cookie is what makes the second request
    // land in the same HTTP session.
    const QList<HttpCookie> sameSession = {HttpCookie("SessionId", QString::fromLatin1(session->id()))};

    // A second request of the same browser with other credentials, while the first still runs.
    auto *second = new SorbelHttpRequestContext(
        &httpServer, new FakeHttpRequest(HttpRequest::Get, "/api/v1/status", sameSession));
    second->setAuthenticatedUser(2, QByteArray());
    // Without a shared session the checks below would prove nothing, as separate sessions could
    // not overwrite each other's user.
    EXPECT_EQ(second->session(), session);

    // Read only after the second context has set its user: a context that looked its user up in
    // the session would now report 2 here.
    EXPECT_EQ(first->userId(), 1);
    EXPECT_EQ(first->userSessionId(), QByteArray("session-1"));
    EXPECT_EQ(second->userId(), 2);
    EXPECT_TRUE(second->userSessionId().isEmpty());
    // The HTTP session only mirrors the latest.
    EXPECT_EQ(session->userId(), 2);

    // A request without authentication sees no user, and reading it makes no session.
    auto *third
        = new SorbelHttpRequestContext(&httpServer, new FakeHttpRequest(HttpRequest::Post, "/api/v1/login"));
    // This request carries no cookie, and -1 stands for no user. The count stays at 1: the first
    // request made that session, the second reused it, and asking the third for its user added
    // none.
    EXPECT_EQ(third->userId(), -1);
    EXPECT_EQ(httpServer.sessionCount(), 1);
}

TEST(SorbelHttpRequestContextTest, ProtocolHandlerEndingWithoutResponseIsAnswered500)
{
    SorbelHttpServer httpServer(nullptr, nullptr, nullptr);
    auto *context = new SorbelHttpRequestContext(&httpServer, new FakeHttpRequest(HttpRequest::Get, "/test"));
    ReadyCounter ready(context);
    ContextTestProtocolHandler handler;
    auto *routine = new HttpToSorbelProtocolRequestRoutine(&handler, context);
    // The guard becomes null when the routine is destroyed, which lets the test wait for that
    // without touching a dangling pointer.
    const QPointer<HttpToSorbelProtocolRequestRoutine> guarded = routine;
    // The base handler has no answer: it logs and goes.
    test_support::LogCapture log;
    auto *silent = new RequestHandler();
    routine->runProtocolHandler(silent);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return ready.count() > 0; }));
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(context->response()->statusCode().value(), 500);
    EXPECT_EQ(contextTestBody(context->response()),
        QJsonObject({{"errorText", "Request ended without a response"}, {"httpStatusCode", 500}}));
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return guarded.isNull(); }));
    // Counted again once the routine is gone, so that a second answer sent during its teardown
    // would show up as 2.
    EXPECT_EQ(ready.count(), 1);
}

TEST(SorbelHttpRequestContextTest, AnswersLeaveAfterTheCommitAndNeverClaimALostChange)
{
    test_support::TemporaryFolder folder;
    http_test::HttpTestServer server(folder.path());
    auto *processor = qobject_cast<HttpRequestProcessorImpl *>(server.httpRequestProcessor());
    ASSERT_NE(processor, nullptr);
    const auto newContext = [&] {
        return new SorbelHttpRequestContext(
            processor->httpServer(), new FakeHttpRequest(HttpRequest::Post, "/api/v1/test"));
    };
    const auto writeUser = [&](qint64 userId) {
        server.engine()->userEngine()->createUser(
            User(userId, QStringLiteral("u%1").arg(userId), "h", UserStatus::Active, false, {}, 1, 1));
    };

    // No open transaction: out at once.
    auto *idle = newContext();
    // Attached before send, because without an open transaction the signal comes within that call:
    // the count is 1 with no event loop run in between.
    ReadyCounter idleReady(idle);
    JsonResponse().send(idle->response());
    EXPECT_EQ(idleReady.count(), 1);

    // Written in this turn: out after its COMMIT.
    writeUser(1);
    // The premise of this part: with no transaction open the answer would leave at once, and the 0
    // below would not test any holding back.
    ASSERT_TRUE(server.engine()->hasOpenTransaction());
    auto *held = newContext();
    ReadyCounter heldReady(held);
    JsonResponse().send(held->response());
    EXPECT_EQ(heldReady.count(), 0);
    server.finishTurn();
    EXPECT_EQ(heldReady.count(), 1);
    EXPECT_EQ(held->response()->statusCode().value(), 200);

    // A COMMIT that fails: the success becomes 500, an error stays as it was.
    server.database()->exec("PRAGMA foreign_keys = ON");
    server.database()->exec(
        "CREATE TABLE CONTEXT_TEST_CHILD (ID INTEGER PRIMARY KEY, USER_ID INTEGER REFERENCES "
        "USER (USER_ID) DEFERRABLE INITIALLY DEFERRED)");
    writeUser(2);
    // No user has this id. As the constraint is deferred, the insert itself succeeds and the
    // violation surfaces only at COMMIT, which then fails together with the write of user 2.
    server.database()->exec("INSERT INTO CONTEXT_TEST_CHILD (USER_ID) VALUES (987654321)");
    auto *lost = newContext();
    auto *refused = newContext();
    ReadyCounter lostReady(lost);
    ReadyCounter refusedReady(refused);
    QJsonObject body;
    body.insert("userId", 2);
    // Both answers wait for the same COMMIT, one a success and one a 400, so a single failure
    // shows how each kind is treated.
    JsonResponse(body).send(lost->response());
    JsonResponse::badRequest("no").send(refused->response());
    test_support::LogCapture log;
    server.finishTurn();
    EXPECT_EQ(lostReady.count(), 1);
    EXPECT_EQ(lost->response()->statusCode().value(), 500);
    EXPECT_EQ(contextTestBody(lost->response()),
        QJsonObject({{"errorText", "The change could not be stored."}, {"httpStatusCode", 500}}));
    EXPECT_EQ(refusedReady.count(), 1);
    EXPECT_EQ(refused->response()->statusCode().value(), 400);

    // A request that went before its COMMIT is simply not answered.
    writeUser(3);
    auto *gone = newContext();
    JsonResponse().send(gone->response());
    // Deleted while its answer is still held back; finishing the turn must then cope with a
    // context that no longer exists.
    delete gone;
    server.finishTurn();
}
