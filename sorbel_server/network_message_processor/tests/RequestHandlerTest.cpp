/*
 * Exercises the life of a request handler: start, one answer at most, then deletion through the
 * event loop. Test handlers and their responses write each step into the fixture's event list, and
 * the tests compare that list to prove the order and that nothing leaks. The later tests take away
 * what a handler depends on, its session, its connection or the receiver of its answer, and check
 * that lookups give null, responses are freed and unfinished reading stops. A real server in a
 * temporary folder stands behind the tests that need users, sessions, connections or messages.
 */
#include "RequestHandler.h"

#include "Engine.h"
#include "NetworkMessageProcessor.h"
#include "ServerErrorEvent.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpOutgoingMessage.h"
#include "TextMessageEngine.h"
#include "handlers/history_sync/TextMessagesInRoomRequestHandler.h"
#include "handshake_login_logout/LogoutRequest.h"
#include "handshake_login_logout/LogoutResponse.h"
#include "session/UserSession.h"
#include "support/FrameTestClient.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"
#include "text_message/pagination/TextMessagesInRoomRequest.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

namespace csp = client_server_protocol;
using processor_test::FrameTestClient;
using processor_test::HandlerRunner;
using processor_test::ProcessorTestServer;

// A response that tells when it is destroyed.
class TrackedLogoutResponse : public csp::LogoutResponse
{
public:
    TrackedLogoutResponse(qint32 requestId, QStringList *events)
        : csp::LogoutResponse(requestId, csp::ResponseError())
        , m_events(events)
    { }
    ~TrackedLogoutResponse() override { m_events->append(QStringLiteral("response deleted")); }

private:
    // Not owned. The list must outlive the response, whose destructor still writes to it.
    QStringList *m_events;
};

// How the test handler answers.
enum class TestAnswer { Response, NullResponse, Later };

// Records its steps and follows the base class's synchronous path, with or without a response, or
// stays pending until the test calls finish(). Request ids tell the paths apart in the event list:
// 3 comes from handle(), 4 from finish().
class TestRequestHandler : public RequestHandler
{
public:
    TestRequestHandler(TestAnswer answer, QStringList *events)
        : m_answer(answer)
        , m_events(events)
    {
        // The lambda captures the list pointer itself, not the handler: destroyed is emitted from
        // QObject's destructor, when m_events of this class is already gone.
        connect(this, &QObject::destroyed, this, [events] { events->append(QStringLiteral("deleted")); });
    }

    void startAndDeleteLater() override
    {
        // With Later the base is not called, so nothing answers or schedules the deletion until
        // finish() does; a test that never calls it leaks the handler.
        if (m_answer != TestAnswer::Later) {
            RequestHandler::startAndDeleteLater();
            return;
        }
        m_events->append(QStringLiteral("started"));
    }

    csp::Response *handle() override
    {
        m_events->append(QStringLiteral("handle"));
        return m_answer == TestAnswer::NullResponse ? nullptr : new TrackedLogoutResponse(3, m_events);
    }

    // The asynchronous path's end.
    void finish() { finalize(new TrackedLogoutResponse(4, m_events)); }

private:
    TestAnswer m_answer;
    QStringList *m_events;
};

// A handler class that answers nothing of its own.
class BareRequestHandler : public RequestHandler
{
};

class RequestHandlerTest : public ::testing::Test
{
protected:
    // The user is committed before the test body starts, so handlers can be given user 1 at once.
    void SetUp() override
    {
        m_server = std::make_unique<ProcessorTestServer>(m_folder.path());
        m_server->createUser(1);
        m_server->finishTurn();
    }

    void TearDown() override { m_server.reset(); }

    // Connects a recorder of responseCreated that takes the response over.
    void record(RequestHandler *handler)
    {
        // A direct call in the same thread: the response is deleted inside the emission, so
        // "response deleted" follows "responseCreated" before the emitting call returns.
        QObject::connect(
            handler, &RequestHandler::responseCreated, &m_receiver, [this](csp::Response *response) {
                m_events.append(QStringLiteral("responseCreated %1").arg(response->requestId()));
                delete response;
            });
    }

    // Call it before the event loop has run again, while the pointer is still valid. False means
    // the wait ended with the handler alive; after true the pointer must not be used.
    bool waitDeleted(RequestHandler *handler)
    {
        QPointer<RequestHandler> alive(handler);
        return test_support::runEventLoopUntil([&alive] { return alive.isNull(); });
    }

    // Members are destroyed in reverse order, so the folder outlasts the server that keeps its
    // files there.
    test_support::TemporaryFolder m_folder;
    test_support::LogCapture m_log;
    std::unique_ptr<ProcessorTestServer> m_server;
    QObject m_receiver;
    QStringList m_events;
};

TEST_F(RequestHandlerTest, SynchronousAndAsynchronousHandlersAnswerOnceThenGo)
{
    auto *synchronous = new TestRequestHandler(TestAnswer::Response, &m_events);
    synchronous->init(1, m_server->server(), QString(), QByteArray());
    record(synchronous);
    synchronous->startAndDeleteLater();
    // The answer leaves inside the call; the deletion waits for the event loop.
    EXPECT_EQ(m_events, QStringList({"handle", "responseCreated 3", "response deleted"}));
    ASSERT_TRUE(waitDeleted(synchronous));
    EXPECT_EQ(m_events.last(), QStringLiteral("deleted"));

    m_events.clear();
    auto *asynchronous = new TestRequestHandler(TestAnswer::Later, &m_events);
    asynchronous->init(1, m_server->server(), QString(), QByteArray());
    record(asynchronous);
    QPointer<RequestHandler> alive(asynchronous);
    asynchronous->startAndDeleteLater();
    // Gives a deletion posted too early the chance to happen, so that the check after it means
    // something.
    test_support::runEventLoopFor(20);
    ASSERT_FALSE(alive.isNull()) << "an asynchronous handler lives until it finalizes";
    asynchronous->finish();
    ASSERT_TRUE(waitDeleted(asynchronous));
    EXPECT_EQ(m_events, QStringList({"started", "responseCreated 4", "response deleted", "deleted"}));
}

TEST_F(RequestHandlerTest, NullAnswersAreLoggedAndTheHandlerStillGoes)
{
    auto *nullAnswer = new TestRequestHandler(TestAnswer::NullResponse, &m_events);
    record(nullAnswer);
    nullAnswer->startAndDeleteLater();
    ASSERT_TRUE(waitDeleted(nullAnswer));
    EXPECT_EQ(m_events, QStringList({"handle", "deleted"}));
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, QStringLiteral("response == nullptr")));

    // Cleared so that the "response == nullptr" line found below must come from the second
    // handler.
    m_log.clear();
    auto *bare = new BareRequestHandler;
    record(bare);
    bare->startAndDeleteLater();
    ASSERT_TRUE(waitDeleted(bare));
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, QStringLiteral("Not implemented")));
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, QStringLiteral("response == nullptr")));
    // The list is deliberately the same as before: the bare handler records nothing itself, but an
    // answer from it would have added a "responseCreated" entry.
    EXPECT_EQ(m_events, QStringList({"handle", "deleted"}));
}

TEST_F(RequestHandlerTest, LooksItsConnectionAndSessionUpByIdEachTime)
{
    UserSession *session = m_server->createSession(1);
    FrameTestClient client(m_server.get());
    client.bindTo(session);

    // The HTTP side's handler has no connection, and a pre-login one no session.
    BareRequestHandler httpSide;
    httpSide.init(1, m_server->server(), QString(), session->userSessionId());
    EXPECT_EQ(httpSide.connection(), nullptr);
    EXPECT_EQ(httpSide.userSession(), session);
    httpSide.sendToClient(csp::ServerErrorEvent(QStringLiteral("nowhere")));

    BareRequestHandler preLogin;
    preLogin.init(-1, m_server->server(), client.connection()->connectionIdText(), QByteArray());
    EXPECT_EQ(preLogin.userId(), -1);
    EXPECT_EQ(preLogin.userSession(), nullptr);
    EXPECT_EQ(preLogin.connection(), client.connection());
    preLogin.sendToClient(csp::ServerErrorEvent(QStringLiteral("to the client")));
    client.sync();
    const auto errors = client.receivedOf(csp::NetworkMessageType::ServerErrorEvent);
    // Exactly one event also proves that the "nowhere" message of the handler without a connection
    // did not reach this client.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(static_cast<const csp::ServerErrorEvent &>(*errors.first()).explanation(),
        QStringLiteral("to the client"));

    // Once the session has ended the lookup yields null.
    delete session;
    EXPECT_EQ(httpSide.userSession(), nullptr);
}

TEST_F(RequestHandlerTest, ResponseOfAHandlerWhoseConnectionClosedIsFreed)
{
    auto client = std::make_unique<FrameTestClient>(m_server.get());
    QPointer<TcpConnection> connection = client->connection();
    ASSERT_FALSE(connection.isNull());

    auto *handler = new TestRequestHandler(TestAnswer::Later, &m_events);
    handler->init(1, m_server->server(), connection->connectionIdText(), QByteArray());
    // The connection is the receiver, so Qt drops this link when it is destroyed, and the answer
    // sent later finds no taker.
    QObject::connect(handler, &RequestHandler::responseCreated, connection.data(),
        &TcpConnection::sendToClientWithDeletion);
    handler->startAndDeleteLater();

    client.reset();
    ASSERT_TRUE(test_support::runEventLoopUntil([&connection] { return connection.isNull(); }, 30000));
    EXPECT_EQ(handler->connection(), nullptr);
    handler->sendToClient(csp::ServerErrorEvent(QStringLiteral("gone")));
    handler->finish();
    ASSERT_TRUE(waitDeleted(handler));
    // The response is freed although no slot ran, and before the handler itself goes.
    EXPECT_EQ(m_events, QStringList({"started", "response deleted", "deleted"}));
}

// An answer nobody is left to take is abandoned: a page whose receiver went before the page's turn
// to be read came reads nothing, and one whose receiver went between two slices of its read reads
// no further slice; neither is built, and the handler goes.
TEST_F(RequestHandlerTest, APageNobodyTakesIsReadNoFurtherNorBuilt)
{
    using network_message_processor_impl::TextMessagesInRoomRequestHandler;
    // Messages of 300 KiB: a slice reads two of them, and the window many slices.
    m_server->createRoom(10, {1});
    // Forty messages at two a slice make up to twenty slices, so a receiver that goes after two
    // leaves plenty unread.
    for (int i = 0; i < 40; ++i) {
        m_server->engine()->textMessageEngine()->createTextMessage(1, 10, 0, TextMessageType::Regular,
            TextMarkupType::TextPlain, QString(300 * 1024, QLatin1Char('m')), TextMessageProperties());
    }
    m_server->finishTurn();
    const csp::TextMessagesInRoomRequest request(21, 10, 0, std::numeric_limits<qint64>::max(), 1000,
        csp::TextMessagesInRoomRequest::Direction::Previous);
    // With 0 the wait below is satisfied at once and the receiver goes before the page's turn;
    // with 2 it goes in the middle of the read.
    for (const int slicesBeforeGone : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "gone after " << slicesBeforeGone << " slices");
        RequestHandler *handler = m_server->processor()->createRequestHandler(request, 1, QByteArray());
        auto *window = qobject_cast<TextMessagesInRoomRequestHandler *>(handler);
        ASSERT_NE(window, nullptr);
        // Stays connected after the receiver has gone, so the handler has to give up for want of a
        // taker of the encoded answer alone.
        QObject::connect(
            handler, &RequestHandler::responseCreated, handler, [](csp::Response *r) { delete r; });
        auto receiver = std::make_unique<QObject>();
        QObject::connect(handler, &RequestHandler::encodedResponseCreated, receiver.get(),
            [](const TcpOutgoingMessagePointer &) { ADD_FAILURE() << "a receiver that went was answered"; });
        const QPointer<RequestHandler> alive(handler);
        // The counter is static and shared by all messages, so only its difference is compared.
        const qint64 encodingsBefore = TcpOutgoingMessage::argumentEncodingCount();
        handler->startAndDeleteLater();
        // The order of the two conditions matters: window points to the same object as alive and
        // may be read only while that is not null.
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return alive.isNull() || window->readSliceCount() >= slicesBeforeGone; }));
        ASSERT_FALSE(alive.isNull()) << "the page was answered before its receiver went";
        // Read afresh, as the loop may have passed the number waited for.
        const int slicesWhenGone = window->readSliceCount();
        receiver.reset();
        // Seen before every pass of the event loop: no more than the slices read by then.
        int slicesSeen = slicesWhenGone;
        ASSERT_TRUE(test_support::runEventLoopUntil([&] {
            // The last pass runs after the deletion; slicesSeen then keeps the count seen while
            // the handler lived.
            if (!alive.isNull())
                slicesSeen = window->readSliceCount();
            return alive.isNull();
        })) << "the handler of an answer nobody takes lives on";
        EXPECT_EQ(slicesSeen, slicesWhenGone) << "slices were read for a receiver that had gone";
        EXPECT_EQ(TcpOutgoingMessage::argumentEncodingCount(), encodingsBefore)
            << "an answer was built for a receiver that had gone";
    }
}

TEST_F(RequestHandlerTest, RunnerCapturesWhatAHandlerAnswers)
{
    auto *handler = new TestRequestHandler(TestAnswer::Response, &m_events);
    const std::unique_ptr<csp::Response> response = HandlerRunner::start(handler);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->requestId(), 3);
    // "deleted" shows that the runner returns only once the handler is gone. "response deleted" is
    // absent because the test owns the response until the end of its scope.
    EXPECT_EQ(m_events, QStringList({"handle", "deleted"}));
}

} // namespace
