#include "RestRoutesTestServer.h"

#include "HttpRequest.h"
#include "NetworkMessageProcessor.h"
#include "RequestHandler.h"
#include "SorbelServer.h"
#include "handlers/history_sync/TextMessagesInRoomRequestHandler.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/handlers/text_message/GetCommentsJsonRequestHandler.h"
#include "impl/handlers/text_message/GetTextMessagesJsonRequestHandler.h"
#include "support/ThreadPoolHold.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "text_message/pagination/TextMessagesInRoomRequest.h"
#include "text_message/pagination/TextMessagesInRoomResponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using rest_routes_test::RestAnswer;
using rest_routes_test::RestCaller;
using rest_routes_test::RestCredentials;
using rest_routes_test::RestRoutesTestServer;

constexpr qint64 ListingRouteRoomId = 30;
// 60,000 units of U+0001 are written as 360,000 bytes: two such messages fit a page of
// 1,048,576 bytes and three do not, while their stored form (60,000 bytes each) fits the
// protocol's page many times over.
constexpr int ListingRouteTextUnits = 60000;
constexpr int ListingRouteMessageCount = 7;

QList<qint64> listingRouteIds(const QJsonObject &page)
{
    QList<qint64> ids;
    for (const QJsonValue &message : page.value(QStringLiteral("messages")).toArray())
        ids.append(message.toObject().value(QStringLiteral("messageId")).toInteger());
    return ids;
}

// What a listing route's protocol handler took and how many messages it read from the store.
struct ListingRouteRead
{
    QList<qint64> taken;
    qsizetype read = -1;
};

// Runs the protocol handler of the request as the route prepares it, the answer taken where the
// route takes it.
ListingRouteRead listingRouteRead(NetworkMessageProcessor *processor,
    http_request_processor_impl::HttpToSorbelProtocolRequestHandler *route,
    const client_server_protocol::TextMessagesInRoomRequest &request, qint64 userId)
{
    namespace csp = client_server_protocol;
    ListingRouteRead result;
    RequestHandler *handler = processor->createRequestHandler(request, userId, QByteArray());
    EXPECT_NE(handler, nullptr);
    if (handler == nullptr)
        return result;
    route->prepareRequestHandler(handler);
    QObject::connect(
        handler, &RequestHandler::responseCreated, handler, [&result, handler](csp::Response *created) {
            const std::unique_ptr<csp::Response> owned(created);
            result.read
                = qobject_cast<network_message_processor_impl::TextMessagesInRoomRequestHandler *>(handler)
                      ->readCount();
            for (const TextMessage &textMessage :
                static_cast<csp::TextMessagesInRoomResponse &>(*owned).textMessages())
                result.taken.append(textMessage.textMessageId());
        });
    const QPointer<RequestHandler> alive(handler);
    handler->startAndDeleteLater();
    EXPECT_TRUE(test_support::runEventLoopUntil([&alive] { return alive.isNull(); }));
    return result;
}

class TextMessageListingRouteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<RestRoutesTestServer>(m_folder.path());
        m_alice = m_server->createUser(QStringLiteral("alice"), QStringLiteral("alice-secret"));
        m_server->createPublicRoom(ListingRouteRoomId, {m_alice});
        for (int n = 0; n < ListingRouteMessageCount; ++n) {
            const QString text = QString(ListingRouteTextUnits, QChar(1)) + QString::number(n);
            m_texts.append(text);
            m_ids.append(m_server->createTextMessage(m_alice, ListingRouteRoomId, text));
        }
        m_server->finishTurn();
        m_caller = std::make_unique<RestCaller>(m_server.get(), RestCredentials::WebApiToken, m_alice,
            QStringLiteral("alice"), QStringLiteral("alice-secret"), m_folder.path());
        ASSERT_TRUE(m_caller->isReady());
    }

    // Follows the cursor from the start to the empty page; the pages in order.
    QList<QList<qint64>> followCursor(const QString &direction)
    {
        QList<QList<qint64>> pages;
        QString query = QStringLiteral("?direction=") + direction;
        for (int n = 0; n <= ListingRouteMessageCount; ++n) {
            const RestAnswer answer
                = m_caller->get(QStringLiteral("/api/v1/rooms/%1/messages").arg(ListingRouteRoomId) + query);
            EXPECT_EQ(answer.status, 200) << answer.trace.toStdString();
            const QList<qint64> ids = listingRouteIds(answer.json);
            if (ids.isEmpty())
                return pages;
            if (ids.size() > 1) {
                EXPECT_LE(answer.body.size(), 1048576);
            }
            // Every text arrives whole.
            for (const QJsonValue &message : answer.json.value(QStringLiteral("messages")).toArray()) {
                const QJsonObject object = message.toObject();
                const qsizetype index = m_ids.indexOf(object.value(QStringLiteral("messageId")).toInteger());
                EXPECT_EQ(object.value(QStringLiteral("text")).toString(), m_texts.value(index));
            }
            pages.append(ids);
            const qint64 cursor = direction == QStringLiteral("forward") ? ids.last() : ids.first();
            query = QStringLiteral("?direction=%1&cursor=%2").arg(direction).arg(cursor);
        }
        ADD_FAILURE() << "the cursor did not reach the end";
        return pages;
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<RestRoutesTestServer> m_server;
    std::unique_ptr<RestCaller> m_caller;
    qint64 m_alice = 0;
    QList<qint64> m_ids;
    QList<QString> m_texts;
};

// Without a limit, a page of messages made of control characters ends where its written bytes
// reach the bound, and following the cursor either way lists every message exactly once.
TEST_F(TextMessageListingRouteTest, PagesEndAtTheBoundAndTheCursorReachesTheEnd)
{
    const QList<qint64> &ids = m_ids;
    EXPECT_EQ(followCursor(QStringLiteral("forward")),
        QList<QList<qint64>>({{ids[0], ids[1]}, {ids[2], ids[3]}, {ids[4], ids[5]}, {ids[6]}}));
    EXPECT_EQ(followCursor(QStringLiteral("backward")),
        QList<QList<qint64>>({{ids[5], ids[6]}, {ids[3], ids[4]}, {ids[1], ids[2]}, {ids[0]}}));
}

// A large page is built away from the main thread: while it cannot be built (every pool thread
// held), the main thread answers another request, and the page follows once the pool is free.
TEST_F(TextMessageListingRouteTest, TheMainThreadAnswersWhileALargePageIsBuilt)
{
    const QString path = QStringLiteral("/api/v1/rooms/%1/messages").arg(ListingRouteRoomId);
    const QString token = QString::fromLatin1(m_server->createWebApiAccessToken(m_alice));
    http_test::ThreadPoolHold hold;

    QProcess large;
    large.start(QStringLiteral("curl"),
        {QStringLiteral("-sS"), QStringLiteral("-k"), QStringLiteral("--http1.1"), QStringLiteral("-H"),
            QStringLiteral("Authorization: Bearer ") + token, m_server->url(path)});
    ASSERT_TRUE(large.waitForStarted(5000));
    // The request has been carried out up to its page once its caller is known: all of that
    // happens within one turn of the main thread.
    const auto largeRequestTaken = [this, &path] {
        const QList<http_request_processor_impl::SorbelHttpRequestContext *> contexts
            = m_server->server()->findChildren<http_request_processor_impl::SorbelHttpRequestContext *>();
        for (const auto *context : contexts) {
            if (context->request()->path() == path && context->userId() == m_alice)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(test_support::runEventLoopUntil(largeRequestTaken));

    // Another member from another address: the page in the making is counted for alice and
    // her address, whose further requests wait for it.
    const qint64 bob = m_server->createUser(QStringLiteral("bob"), QStringLiteral("bob-secret"));
    const RestAnswer other
        = m_server->curl({QStringLiteral("--interface"), QStringLiteral("127.0.0.2"), QStringLiteral("-H"),
            QStringLiteral("Authorization: Bearer ")
                + QString::fromLatin1(m_server->createWebApiAccessToken(bob)),
            m_server->url(QStringLiteral("/api/v1/status"))});
    EXPECT_EQ(other.status, 200) << other.trace.toStdString();
    EXPECT_EQ(large.state(), QProcess::Running);
    EXPECT_TRUE(large.readAllStandardOutput().isEmpty());

    hold.release();
    ASSERT_TRUE(test_support::runEventLoopUntil([&large] { return large.state() == QProcess::NotRunning; }));
    const QJsonObject page = QJsonDocument::fromJson(large.readAllStandardOutput()).object();
    EXPECT_EQ(listingRouteIds(page), QList<qint64>({m_ids[0], m_ids[1]}));
    EXPECT_EQ(large.exitCode(), 0) << large.readAllStandardError().toStdString();
}

// A listing's protocol handler reads no more than a page can hold. Messages of 400,000 units
// of U+0001 are written as 2,400,000 bytes each, so a page holds one; the handler, bounded by
// the page's 1,048,576 bytes of text (every unit at least one written byte), takes two (the
// third would pass the bound) instead of the seven that fit the protocol's frame, and reads
// from the store one message past what it takes, however large the messages beyond the page.
TEST_F(TextMessageListingRouteTest, TheProtocolHandlerReadsNoMoreThanAPageCanHold)
{
    namespace csp = client_server_protocol;
    using Direction = csp::TextMessagesInRoomRequest::Direction;
    constexpr qint64 RoomId = 31;
    constexpr int TextUnits = 400000;
    const auto hugeText = [](int n) { return QString(TextUnits, QChar(1)) + QString::number(n); };
    m_server->createPublicRoom(RoomId, {m_alice});
    const qint64 parentId = m_server->createTextMessage(m_alice, RoomId, QStringLiteral("parent"));
    QList<qint64> topLevel;
    QList<qint64> comments;
    for (int n = 0; n < ListingRouteMessageCount; ++n) {
        topLevel.append(m_server->createTextMessage(m_alice, RoomId, hugeText(n)));
        comments.append(m_server->createTextMessage(m_alice, RoomId, hugeText(n), parentId));
    }
    // Six small messages and then six huge ones: the page takes the small ones and the two huge
    // ones that fit, and the four past them are not read only to be turned away.
    constexpr qint64 MixedRoomId = 33;
    m_server->createPublicRoom(MixedRoomId, {m_alice});
    QList<qint64> mixed;
    for (int n = 0; n < 6; ++n)
        mixed.append(m_server->createTextMessage(m_alice, MixedRoomId, QStringLiteral("small %1").arg(n)));
    for (int n = 0; n < 6; ++n)
        mixed.append(m_server->createTextMessage(m_alice, MixedRoomId, hugeText(n)));
    m_server->finishTurn();

    http_request_processor_impl::GetTextMessagesJsonRequestHandler messagesRoute;
    http_request_processor_impl::GetCommentsJsonRequestHandler commentsRoute;
    constexpr qint64 Newest = std::numeric_limits<qint64>::max();
    struct Case
    {
        const char *name;
        http_request_processor_impl::HttpToSorbelProtocolRequestHandler *route;
        qint64 roomId;
        qint64 parentId;
        qint64 cursor;
        Direction direction;
        QList<qint64> expected;
        // The messages taken and the one turned away.
        qsizetype read;
    };
    const Case cases[] = {
        {"messages forward", &messagesRoute, RoomId, 0, parentId, Direction::Next, {topLevel[0], topLevel[1]},
            3},
        {"messages backward", &messagesRoute, RoomId, 0, Newest, Direction::Previous,
            {topLevel[5], topLevel[6]}, 3},
        {"comments forward", &commentsRoute, RoomId, parentId, 0, Direction::Next, {comments[0], comments[1]},
            3},
        {"comments backward", &commentsRoute, RoomId, parentId, Newest, Direction::Previous,
            {comments[5], comments[6]}, 3},
        {"small then huge", &messagesRoute, MixedRoomId, 0, 0, Direction::Next, mixed.mid(0, 8), 9},
        {"huge from the newest", &messagesRoute, MixedRoomId, 0, Newest, Direction::Previous,
            mixed.mid(10, 2), 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ListingRouteRead result = listingRouteRead(m_server->processor(), c.route,
            csp::TextMessagesInRoomRequest(csp::Request::nextRequestId(), c.roomId, c.parentId, c.cursor,
                std::numeric_limits<qint32>::max(), c.direction),
            m_alice);
        EXPECT_EQ(result.taken, c.expected);
        EXPECT_EQ(result.read, c.read);
    }

    // A message whose text fills the page's bound on its own ends the reading: the next one is
    // not read only to be turned away.
    constexpr qint64 FullRoomId = 32;
    m_server->createPublicRoom(FullRoomId, {m_alice});
    const qint64 full = m_server->createTextMessage(m_alice, FullRoomId, QString(1048576, QChar(1)));
    m_server->createTextMessage(m_alice, FullRoomId, QStringLiteral("after"));
    m_server->finishTurn();
    const ListingRouteRead fullRead = listingRouteRead(m_server->processor(), &messagesRoute,
        csp::TextMessagesInRoomRequest(csp::Request::nextRequestId(), FullRoomId, 0, 0,
            std::numeric_limits<qint32>::max(), Direction::Next),
        m_alice);
    EXPECT_EQ(fullRead.taken, QList<qint64>({full}));
    EXPECT_EQ(fullRead.read, 1);

    // The page the client gets holds the first of them whole.
    const RestAnswer answer = m_caller->get(QStringLiteral("/api/v1/rooms/%1/messages").arg(RoomId));
    EXPECT_EQ(answer.status, 200) << answer.trace.toStdString();
    EXPECT_EQ(listingRouteIds(answer.json), QList<qint64>({parentId}));
    const RestAnswer second
        = m_caller->get(QStringLiteral("/api/v1/rooms/%1/messages?cursor=%2").arg(RoomId).arg(parentId));
    EXPECT_EQ(listingRouteIds(second.json), QList<qint64>({topLevel[0]}));
    EXPECT_GT(second.body.size(), 2400000) << "the message is written whole";
}

} // namespace
