#include "AttachmentEngine.h"
#include "Engine.h"
#include "NetworkMessageProcessor.h"
#include "RequestHandler.h"
#include "SorbelServer.h"
#include "TcpConnectionPool.h"
#include "TcpOutgoingMessage.h"
#include "TextMessageEngine.h"
#include "handlers/history_sync/LatestTextMessagesInRoomRequestHandler.h"
#include "handlers/history_sync/TextMessageBundleRequestHandler.h"
#include "handlers/history_sync/TextMessagesInRoomRequestHandler.h"
#include "impl/TcpOutputLedger.h"
#include "support/FrameTestClient.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "tasks/PageBuildSlots.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "text_message/pagination/TextMessagesInRoomRequest.h"
#include "text_message/pagination/TextMessagesInRoomResponse.h"
#include "text_message/sync/LatestTextMessagesInRoomRequest.h"
#include "text_message/sync/LatestTextMessagesInRoomResponse.h"
#include "text_message/sync/TextMessageBundleRequest.h"
#include "text_message/sync/TextMessageBundleResponse.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace csp = client_server_protocol;
using Direction = csp::TextMessagesInRoomRequest::Direction;

constexpr qint64 Max = std::numeric_limits<qint64>::max();

// A window page as a frame connection takes it (measured, built and encoded on the thread pool)
// against the same page built inline as the HTTP side takes it: the same bytes, in both the
// plain and the compressed form. Room 10 holds small messages, one of them with a discussion
// and attachments, and then large ones, so that a window of 1000 ends at the response budget.
class TextMessagesInRoomPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<processor_test::ProcessorTestServer>(m_folder.path());
        m_server->createUser(1);
        m_server->createRoom(10, {1});
        TextMessageEngine *messages = m_server->engine()->textMessageEngine();
        const auto create = [&](qint64 parentId, const QString &text) {
            return messages->createTextMessage(1, 10, parentId, TextMessageType::Regular,
                TextMarkupType::TextPlain, text, TextMessageProperties());
        };
        for (int i = 0; i < 5; ++i) {
            m_topLevel.append(create(0, QStringLiteral("small %1 \u00e9\u4e2d").arg(i)));
        }
        for (int i = 0; i < 3; ++i) {
            create(m_topLevel.at(1), QStringLiteral("comment %1").arg(i));
        }
        m_server->engine()->attachmentEngine()->createAttachment(
            m_topLevel.at(1), QStringLiteral("a.bin"), 10);
        m_server->engine()->attachmentEngine()->createAttachment(
            m_topLevel.at(2), QStringLiteral("b.bin"), 20);
        for (int i = 0; i < 40; ++i) {
            m_large.append(create(0, QString(300 * 1024, QLatin1Char(char('a' + i % 26)))));
        }
        m_server->finishTurn();
    }

    // The page built inline (no receiver of the encoded answer); null, with a failure, when
    // there was none: the caller checks it before use.
    TcpOutgoingMessagePointer inlinePage(const csp::Request &request)
    {
        processor_test::HandlerRunner runner(m_server->processor());
        std::unique_ptr<csp::Response> response = runner.run(request, 1, QByteArray());
        if (response == nullptr) {
            ADD_FAILURE() << "no inline answer to request " << request.requestId();
            return nullptr;
        }
        return TcpOutgoingMessage::create(QSharedPointer<const csp::NetworkMessage>(response.release()));
    }

    // The page as a receiver of the encoded answer gets it, waited for as long as its read and
    // build move on; null, with a failure, when it stopped: the caller checks it before use.
    TcpOutgoingMessagePointer poolPage(const csp::Request &request, qint64 userId = 1)
    {
        auto page = std::make_shared<TcpOutgoingMessagePointer>();
        QPointer<RequestHandler> alive(startForEncoded(request, page, userId));
        if (alive.isNull()) {
            return nullptr;
        }
        if (!waitForAnswer(alive)) {
            ADD_FAILURE() << "the page of request " << request.requestId()
                          << " stopped: " << progressOf(alive) << " messages read and slices taken";
            return nullptr;
        }
        if (*page == nullptr) {
            ADD_FAILURE() << "the handler of request " << request.requestId() << " ended without its page";
        }
        return *page;
    }

    // Runs the event loop until the handler has gone (its answer sent), for as long as its page
    // moves on: messages read, slices read by any page, slots taken and given back, builds that
    // end. A build on a pool is one step: its end is the next progress.
    static bool waitForAnswer(const QPointer<RequestHandler> &handler)
    {
        return test_support::runEventLoopWhileProgressing(
            [&] { return handler.isNull(); }, [&] { return progressOf(handler); });
    }
    static qint64 progressOf(const QPointer<RequestHandler> &handler);

    // The request's handler started for a receiver of the encoded answer, which goes to *page;
    // null, with a failure, when there is no handler.
    RequestHandler *startForEncoded(
        const csp::Request &request, std::shared_ptr<TcpOutgoingMessagePointer> page, qint64 userId = 1)
    {
        RequestHandler *handler = m_server->processor()->createRequestHandler(request, userId, QByteArray());
        if (handler == nullptr) {
            ADD_FAILURE() << "no handler for request " << request.requestId();
            return nullptr;
        }
        QObject::connect(handler, &RequestHandler::responseCreated, handler,
            [](csp::Response *response) { delete response; });
        QObject::connect(handler, &RequestHandler::encodedResponseCreated, handler,
            [page](const TcpOutgoingMessagePointer &response) { *page = response; });
        handler->startAndDeleteLater();
        return handler;
    }

    // Both forms of the two pages are the same bytes.
    static void expectSameFrames(
        const TcpOutgoingMessagePointer &encoded, const TcpOutgoingMessagePointer &built)
    {
        ASSERT_NE(built, nullptr);
        ASSERT_NE(encoded, nullptr);
        EXPECT_EQ(encoded->frame(TcpOutgoingMessage::Compression::NotAllowed),
            built->frame(TcpOutgoingMessage::Compression::NotAllowed));
        EXPECT_EQ(encoded->frame(TcpOutgoingMessage::Compression::Allowed),
            built->frame(TcpOutgoingMessage::Compression::Allowed));
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<processor_test::ProcessorTestServer> m_server;
    QList<qint64> m_topLevel;
    QList<qint64> m_large;
};

using network_message_processor_impl::LatestTextMessagesInRoomRequestHandler;
using network_message_processor_impl::PageBuildSlot;
using network_message_processor_impl::PageBuildSlots;
using network_message_processor_impl::TextMessageBundleRequestHandler;
using network_message_processor_impl::TextMessagesInRoomRequestHandler;

// What a page's handler has read so far, and in how many slices: a window's, the newest
// messages' or a bundle's; nothing once the handler has gone.
struct ReadProgress
{
    qsizetype readCount = 0;
    int sliceCount = 0;
};

ReadProgress readProgressOf(QObject *handler)
{
    if (const auto *window = qobject_cast<TextMessagesInRoomRequestHandler *>(handler)) {
        return {window->readCount(), window->readSliceCount()};
    }
    if (const auto *latest = qobject_cast<LatestTextMessagesInRoomRequestHandler *>(handler)) {
        return {latest->readCount(), latest->readSliceCount()};
    }
    if (const auto *bundle = qobject_cast<TextMessageBundleRequestHandler *>(handler)) {
        return {bundle->readCount(), bundle->readSliceCount()};
    }
    return {};
}

qint64 TextMessagesInRoomPageTest::progressOf(const QPointer<RequestHandler> &handler)
{
    PageBuildSlots *buildSlots = PageBuildSlots::instance();
    const ReadProgress read = readProgressOf(handler);
    return read.readCount + read.sliceCount + qint64(buildSlots->readSliceCount()) + buildSlots->busyCount()
        + buildSlots->waitingCount() + QThreadPool::globalInstance()->activeThreadCount()
        + PageBuildSlots::instance()->smallPagePool()->activeThreadCount() + handler.isNull();
}

// The large messages of room 10 that one slice of a window's read takes at most: the first of
// them leaves the slice under its bytes, the second passes them.
constexpr qsizetype LargeMessagesPerSlice = 2;
static_assert(300 * 1024 < network_message_processor_impl::PageBuildSlots::SliceBytes
    && 2 * 300 * 1024 >= network_message_processor_impl::PageBuildSlots::SliceBytes);

TEST_F(TextMessagesInRoomPageTest, ThePoolBuiltPageIsTheInlinePageToTheByte)
{
    struct Case
    {
        const char *name;
        csp::TextMessagesInRoomRequest request;
        qsizetype expectedCount;
    };
    const QList<Case> cases = {
        {"the oldest, with attachments and counts",
            csp::TextMessagesInRoomRequest(1, 10, 0, 0, 4, Direction::Next), 4},
        {"a discussion", csp::TextMessagesInRoomRequest(2, 10, m_topLevel.at(1), 0, 10, Direction::Next), 3},
        {"the newest, ended by the budget",
            csp::TextMessagesInRoomRequest(3, 10, 0, Max, 1000, Direction::Previous), -1},
        {"all from the start, ended by the budget",
            csp::TextMessagesInRoomRequest(4, 10, 0, 0, 1000, Direction::Next), -1},
        {"a limit of 0", csp::TextMessagesInRoomRequest(5, 10, 0, 0, 0, Direction::Next), 0},
        {"a room without messages", csp::TextMessagesInRoomRequest(6, 99, 0, 0, 10, Direction::Next), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TcpOutgoingMessagePointer built = inlinePage(c.request);
        ASSERT_NE(built, nullptr);
        const TcpOutgoingMessagePointer encoded = poolPage(c.request);
        ASSERT_NE(encoded, nullptr);
        const auto &response = static_cast<const csp::TextMessagesInRoomResponse &>(built->message());
        if (c.expectedCount >= 0) {
            EXPECT_EQ(response.textMessages().size(), c.expectedCount);
        } else {
            // Ended by the budget: more than the small ones, fewer than all.
            EXPECT_GT(response.textMessages().size(), 10);
            EXPECT_LT(response.textMessages().size(), 40);
        }
        ASSERT_NO_FATAL_FAILURE(expectSameFrames(encoded, built));
        // Its bytes are its only copy: what stands for the message is its header alone.
        const auto &header = static_cast<const csp::TextMessagesInRoomResponse &>(encoded->message());
        EXPECT_EQ(header.requestId(), c.request.requestId());
        EXPECT_TRUE(header.textMessages().isEmpty());
        EXPECT_TRUE(header.attachments().isEmpty());
    }
}

// The newest messages of a room and the bundles, built and encoded on the pool for a receiver of
// encoded answers, against the same answers built inline: the same bytes, plain and compressed,
// whether the limit, the count or the budget ends them.
TEST_F(TextMessagesInRoomPageTest, LatestAndBundlePagesBuiltOnThePoolAreTheInlinePagesToTheByte)
{
    struct Case
    {
        const char *name;
        std::shared_ptr<csp::Request> request;
        qsizetype leastCount;
        qsizetype mostCount;
    };
    const auto latest = [](qint32 requestId, qint64 greaterThanId, qint32 limit) {
        return std::make_shared<csp::LatestTextMessagesInRoomRequest>(requestId, 10, greaterThanId, limit);
    };
    const auto bundle = [](qint32 requestId, const QMap<qint64, qint64> &minIdByRoomId) {
        return std::make_shared<csp::TextMessageBundleRequest>(requestId, minIdByRoomId);
    };
    const qint64 secondSmall = m_topLevel.at(1);
    const QList<Case> cases = {
        {"the newest, ended by the budget", latest(11, 0, 1000), 11, 39},
        {"the newest three", latest(12, 0, 3), 3, 3},
        {"above the last message", latest(13, Max - 1, 1000), 0, 0},
        {"a limit of 0", latest(14, 0, 0), 0, 0},
        {"a bundle from the start, ended by the budget", bundle(15, {{10, 0}}), 11, 47},
        {"a foreign room skipped, then from the second message", bundle(16, {{10, secondSmall}, {99, 0}}), 11,
            47},
        {"a bundle past every message", bundle(17, {{10, Max}}), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TcpOutgoingMessagePointer built = inlinePage(*c.request);
        ASSERT_NE(built, nullptr);
        const TcpOutgoingMessagePointer encoded = poolPage(*c.request);
        ASSERT_NE(encoded, nullptr) << "no page came from the pool";
        const auto &response = static_cast<const csp::Response &>(built->message());
        const qsizetype count = response.type() == csp::NetworkMessageType::LatestTextMessagesInRoomResponse
            ? static_cast<const csp::LatestTextMessagesInRoomResponse &>(response).textMessages().size()
            : static_cast<const csp::TextMessageBundleResponse &>(response).textMessages().size();
        EXPECT_GE(count, c.leastCount);
        EXPECT_LE(count, c.mostCount);
        ASSERT_NO_FATAL_FAILURE(expectSameFrames(encoded, built));
        EXPECT_EQ(encoded->message().type(), response.type());
        EXPECT_EQ(static_cast<const csp::Response &>(encoded->message()).requestId(), c.request->requestId());
    }
}

// How many messages an answer of the history pages holds.
qsizetype messageCountOf(const csp::NetworkMessage &message)
{
    if (message.type() == csp::NetworkMessageType::TextMessagesInRoomResponse) {
        return static_cast<const csp::TextMessagesInRoomResponse &>(message).textMessages().size();
    }
    if (message.type() == csp::NetworkMessageType::LatestTextMessagesInRoomResponse) {
        return static_cast<const csp::LatestTextMessagesInRoomResponse &>(message).textMessages().size();
    }
    if (message.type() == csp::NetworkMessageType::TextMessageBundleResponse) {
        return static_cast<const csp::TextMessageBundleResponse &>(message).textMessages().size();
    }
    ADD_FAILURE() << "not a history page";
    return -1;
}

// A page is small by what is read, not by what it asks: every page is first read one bounded
// slice without a build slot (a few dozen messages, a few hundred KiB of text, a larger message
// not read at all), and one that this slice holds whole is answered while every slot is held,
// whatever its limit. Any other waits for a slot having read no more than that slice, and then
// reads on from where it stopped (no message read twice), answered as inline.
TEST_F(TextMessagesInRoomPageTest, APageIsAnsweredAtOnceWhenItsFirstSliceHoldsItWholeAndWaitsOtherwise)
{
    m_server->createRoom(20, {1});
    for (int i = 0; i < 3; ++i) {
        m_server->createTextMessage(1, 20, QStringLiteral("own %1").arg(i));
    }
    m_server->createRoom(40, {1});
    for (int i = 0; i < 100; ++i) {
        m_server->createTextMessage(1, 40, QStringLiteral("many %1").arg(i));
    }
    m_server->finishTurn();
    // The decided bounds of the first slice: 64 messages, 256 KiB of text.
    static_assert(PageBuildSlots::SmallPageRows == 64 && PageBuildSlots::SmallPageBytes == 256 * 1024);
    static_assert(300 * 1024 > PageBuildSlots::SmallPageBytes);
    const auto window = [](qint32 requestId, qint64 roomId, qint32 limit) {
        return std::make_shared<csp::TextMessagesInRoomRequest>(
            requestId, roomId, 0, Max, limit, Direction::Previous);
    };
    const auto latest = [](qint32 requestId, qint64 roomId, qint32 limit) {
        return std::make_shared<csp::LatestTextMessagesInRoomRequest>(requestId, roomId, 0, limit);
    };
    const auto bundle = [](qint32 requestId, qint64 roomId) {
        return std::make_shared<csp::TextMessageBundleRequest>(requestId, QMap<qint64, qint64> {{roomId, 0}});
    };
    struct Case
    {
        const char *name;
        std::shared_ptr<csp::Request> request;
        // The messages read while every slot is held, and whether the page then waits for one.
        qsizetype readWithoutASlot;
        bool waitsForASlot;
    };
    const std::vector<Case> cases = {
        {"a window of 1,000 in a 3-message room", window(21, 20, 1000), 3, false},
        {"the newest 1,000 of a 3-message room", latest(22, 20, 1000), 3, false},
        {"a bundle of a 3-message room", bundle(23, 20), 3, false},
        {"a window of 64 in a room of 100 small messages", window(24, 40, 64), 64, false},
        // The 65th message is only looked at: the window goes on past the slice.
        {"a window of 1,000 in a room of 100 small messages", window(25, 40, 1000), 64, true},
        {"a window of 50 in a room of large messages", window(26, 10, 50), 0, true},
        {"the newest 50 of a room of large messages", latest(27, 10, 50), 0, true},
        {"a window of one message larger than 256 KiB", window(28, 10, 1), 0, true},
        {"the newest one, larger than 256 KiB", latest(29, 10, 1), 0, true},
        // Five small messages and three comments, then the large ones.
        {"a bundle that comes to large messages", bundle(30, 10), 8, true},
    };
    PageBuildSlots *buildSlots = PageBuildSlots::instance();
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const TcpOutgoingMessagePointer built = inlinePage(*testCase.request);
        ASSERT_NE(built, nullptr);
        ASSERT_EQ(buildSlots->busyCount(), 0);
        // Every slot held, by holders of their own (one holder holds all but one at most).
        QObject holder;
        std::vector<std::unique_ptr<PageBuildSlot>> held;
        for (int i = 0; i < buildSlots->slotCount(); ++i) {
            buildSlots->acquire(&holder, PageBuildSlots::holderKeyOfAccount(1000 + i),
                [&](std::unique_ptr<PageBuildSlot> slot) { held.push_back(std::move(slot)); });
        }
        ASSERT_TRUE(test_support::runEventLoopUntil([&] {
            return int(held.size()) >= buildSlots->slotCount();
        })) << "the slots were not all granted: "
            << held.size();

        auto page = std::make_shared<TcpOutgoingMessagePointer>();
        QPointer<RequestHandler> handler(startForEncoded(*testCase.request, page));
        ASSERT_FALSE(handler.isNull());
        // What the handler has read by the time it answers (it is gone right after).
        qsizetype readInAll = -1;
        QObject::connect(handler, &RequestHandler::encodedResponseCreated, handler,
            [&, h = handler.data()] { readInAll = readProgressOf(h).readCount; });
        // Everything already posted runs, and what that posts: the first slice is read, and a
        // page that it does not hold whole waits for a slot.
        for (int turn = 0; turn < 4; ++turn) {
            QCoreApplication::sendPostedEvents();
        }
        // A page answered meanwhile has gone, having read what it read then.
        EXPECT_EQ(handler.isNull() ? readInAll : readProgressOf(handler).readCount, testCase.readWithoutASlot)
            << "the messages read while every build slot was held";
        EXPECT_EQ(buildSlots->waitingCount(), testCase.waitsForASlot ? 1 : 0) << "pages waiting for a slot";
        if (!testCase.waitsForASlot) {
            ASSERT_EQ(buildSlots->waitingCount(), 0)
                << "the page waits for a slot though its first slice held it";
            ASSERT_TRUE(waitForAnswer(handler)) << "the page was not answered while every slot was held";
            EXPECT_EQ(int(held.size()), buildSlots->slotCount());
        }
        held.clear();
        ASSERT_TRUE(waitForAnswer(handler)) << "the page was not answered: " << progressOf(handler);
        ASSERT_NE(*page, nullptr);
        ASSERT_NO_FATAL_FAILURE(expectSameFrames(*page, built));
        // No message read twice: what the page holds and at most the one it turned away.
        EXPECT_LE(readInAll, messageCountOf(built->message()) + 1) << "messages read for the page";
        EXPECT_GE(readInAll, messageCountOf(built->message()));
        EXPECT_EQ(buildSlots->busyCount(), 0);
        EXPECT_EQ(buildSlots->waitingCount(), 0);
    }
}

// The build slots are shared between accounts, not addresses: one account's pages from two
// addresses of its own hold no more slots than one account may (all but one), so that the slot
// left is free for another account; pages of another account from the same address go beside them.
TEST_F(TextMessagesInRoomPageTest, BuildSlotsAreSharedByAccountWhateverTheAddresses)
{
    m_server->createUser(2);
    m_server->createRoom(20, {2});
    for (int i = 0; i < 3; ++i) {
        m_server->createTextMessage(2, 20, QStringLiteral("own %1").arg(i));
    }
    m_server->finishTurn();
    PageBuildSlots *buildSlots = PageBuildSlots::instance();
    ASSERT_EQ(buildSlots->busyCount(), 0);
    // Member 1 from two addresses, four large windows on each.
    std::vector<std::unique_ptr<processor_test::FrameTestClient>> clients;
    for (const char *address : {"127.0.0.1", "127.0.0.4"}) {
        clients.push_back(std::make_unique<processor_test::FrameTestClient>(
            m_server.get(), QHostAddress(QString::fromLatin1(address))));
        clients.back()->bindTo(m_server->createSession(1));
    }
    const QString account = PageBuildSlots::holderKeyOfAccount(1);
    for (const auto &client : clients) {
        for (int k = 0; k < 4; ++k) {
            client->send(csp::TextMessagesInRoomRequest(100 + k, 10, 0, Max, 1000, Direction::Previous));
        }
    }
    // The slots are taken, and more pages wait.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return buildSlots->busyCount() >= buildSlots->share() && buildSlots->waitingCount() > 0;
    })) << buildSlots->busyCount()
        << " slots busy, " << buildSlots->waitingCount() << " pages waiting";
    // Whatever a further grant would run in has run.
    for (int turn = 0; turn <= buildSlots->slotCount(); ++turn) {
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_EQ(buildSlots->busyCountOf(account), buildSlots->share())
        << "the slots member 1 holds as an account";
    EXPECT_EQ(buildSlots->busyCount(), buildSlots->share())
        << "a slot went to member 1 from its second address";

    // Once member 1's connections and their pages have gone, the test holds member 1's share of
    // the slots as member 1 and has one more of member 1's waiting: nothing frees them while
    // member 2's page is built, whatever the machine's pace.
    clients.clear();
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return buildSlots->busyCount() == 0 && buildSlots->waitingCount() == 0; },
        [&] { return qint64(buildSlots->readSliceCount()) + buildSlots->busyCount(); }))
        << "member 1's pages did not go with its connections: " << buildSlots->busyCount() << " slots busy, "
        << buildSlots->waitingCount() << " pages waiting";
    QObject holdContext;
    std::vector<std::unique_ptr<PageBuildSlot>> heldByMember1;
    for (int i = 0; i <= buildSlots->share(); ++i) {
        buildSlots->acquire(&holdContext, account, [&heldByMember1](std::unique_ptr<PageBuildSlot> slot) {
            heldByMember1.push_back(std::move(slot));
        });
    }
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return int(heldByMember1.size()) == buildSlots->share(); },
        [&] { return qint64(heldByMember1.size()) + buildSlots->busyCount(); }))
        << heldByMember1.size() << " slots held for member 1";
    ASSERT_EQ(buildSlots->waitingCount(), 1);

    // Member 2 from the first address: its own large window gets the slot left, before member
    // 1's page that waits.
    processor_test::FrameTestClient other(m_server.get(), QHostAddress(QStringLiteral("127.0.0.1")));
    other.bindTo(m_server->createSession(2));
    m_server->createRoom(50, {2});
    for (int i = 0; i < 4; ++i) {
        m_server->createTextMessage(2, 50, QString(300 * 1024, QLatin1Char('y')));
    }
    m_server->finishTurn();
    other.send(csp::TextMessagesInRoomRequest(7, 50, 0, Max, 1000, Direction::Previous));
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return !other.receivedOf(csp::NetworkMessageType::TextMessagesInRoomResponse).isEmpty(); },
        [&] { return qint64(buildSlots->readSliceCount()) + other.arrivingByteCount(); }))
        << "member 2's page waited behind member 1's: "
        << buildSlots->busyCountOf(PageBuildSlots::holderKeyOfAccount(2)) << " slots held by member 2";
    EXPECT_EQ(int(heldByMember1.size()), buildSlots->share()) << "member 1's waiting page got a slot";
    EXPECT_EQ(buildSlots->waitingCount(), 1) << "member 1's page no longer waits";

    // Member 1's held slots go: its waiting page gets one.
    heldByMember1.erase(heldByMember1.begin());
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return int(heldByMember1.size()) == buildSlots->share(); },
        [&] { return qint64(heldByMember1.size()) + buildSlots->busyCount(); }))
        << "member 1's waiting page got no slot once one was free";
    heldByMember1.clear();
    const tcp_connection_impl::TcpOutputLedger &ledger
        = m_server->server()->tcpConnectionPool()->outputLedger();
    EXPECT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] {
            return ledger.totalLoad() == 0 && buildSlots->busyCount() == 0 && buildSlots->waitingCount() == 0;
        },
        [&] {
            return qint64(buildSlots->readSliceCount()) + buildSlots->waitingCount()
                + buildSlots->busyCount();
        }));
}

// The large pages' builds may hold every thread of the global pool (four slots are all its
// threads on four cores): a small page read without a slot is built all the same, and is still
// the inline page to the byte.
TEST_F(TextMessagesInRoomPageTest, ASmallPageIsBuiltWhileEveryThreadOfTheGlobalPoolIsHeld)
{
    m_server->createRoom(20, {1});
    for (int i = 0; i < 3; ++i) {
        m_server->createTextMessage(1, 20, QStringLiteral("own %1").arg(i));
    }
    m_server->finishTurn();
    const std::vector<std::pair<const char *, std::shared_ptr<csp::Request>>> cases = {
        {"small window",
            std::make_shared<csp::TextMessagesInRoomRequest>(31, 20, 0, Max, 1000, Direction::Previous)},
        {"small newest", std::make_shared<csp::LatestTextMessagesInRoomRequest>(32, 20, 0, 1000)},
    };
    QThreadPool *pool = QThreadPool::globalInstance();
    for (const auto &[name, request] : cases) {
        SCOPED_TRACE(name);
        const TcpOutgoingMessagePointer built = inlinePage(*request);
        ASSERT_NE(built, nullptr);
        QSemaphore started;
        QSemaphore gate;
        const int held = pool->maxThreadCount();
        for (int i = 0; i < held; ++i) {
            pool->start([&started, &gate] {
                started.release();
                gate.acquire();
            });
        }
        const auto openGate = qScopeGuard([&gate, held, pool] {
            gate.release(held);
            pool->waitForDone();
        });
        ASSERT_TRUE(started.tryAcquire(held, 30000)) << "the global pool's threads did not all start";

        auto page = std::make_shared<TcpOutgoingMessagePointer>();
        QPointer<RequestHandler> handler(startForEncoded(*request, page));
        ASSERT_TRUE(waitForAnswer(handler)) << "the small page waited for a thread of the global pool";
        ASSERT_NO_FATAL_FAILURE(expectSameFrames(*page, built));
    }
}

// A page of several megabytes is read in slices, and a turn of the main thread reads one slice of
// one page: with three pages waiting (the newest window, a window from the start, the newest
// messages), each pass of the posted events moves at most one of them on, by no more than a slice
// holds. The pages are still the inline pages to the byte.
TEST_F(TextMessagesInRoomPageTest, APageIsReadInSlicesAndATurnReadsOneSliceOfOnePage)
{
    const QList<std::shared_ptr<csp::Request>> requests = {
        std::make_shared<csp::TextMessagesInRoomRequest>(31, 10, 0, Max, 1000, Direction::Previous),
        std::make_shared<csp::TextMessagesInRoomRequest>(32, 10, 0, m_topLevel.last(), 1000, Direction::Next),
        std::make_shared<csp::LatestTextMessagesInRoomRequest>(33, 10, 0, 1000),
    };
    QList<TcpOutgoingMessagePointer> built;
    std::vector<std::shared_ptr<TcpOutgoingMessagePointer>> pages;
    QList<QPointer<RequestHandler>> handlers;
    for (const auto &request : requests) {
        built.append(inlinePage(*request));
        ASSERT_NE(built.last(), nullptr);
    }
    for (const auto &request : requests) {
        pages.push_back(std::make_shared<TcpOutgoingMessagePointer>());
        handlers.append(startForEncoded(*request, pages.back()));
    }
    // What each page has read so far (a handler goes once its page is sent); the most one turn
    // read of one page, and of how many pages it read.
    QList<ReadProgress> progress(requests.size());
    qsizetype mostReadInATurn = 0;
    int mostPagesReadInATurn = 0;
    const auto isEveryPageThere = [&] {
        return std::all_of(pages.cbegin(), pages.cend(), [](const auto &page) { return *page != nullptr; });
    };
    // The pages' progress: the messages read, and the pages sent.
    const auto progressMade = [&] {
        qsizetype made = 0;
        for (int i = 0; i < requests.size(); ++i) {
            made += progress.at(i).readCount + (*pages[i] != nullptr);
        }
        return made;
    };
    // Turns go on as long as they move a page on. A turn that moved none first lets the pools'
    // builds end (their answers come as posted events); past that, turns that still move no
    // page mean none will: a count of turns, however long the machine takes for them.
    constexpr int MostTurnsWithoutProgress = 3;
    qsizetype lastProgress = -1;
    int turnsWithoutProgress = 0;
    while (!isEveryPageThere()) {
        if (const qsizetype made = progressMade(); made != lastProgress) {
            lastProgress = made;
            turnsWithoutProgress = 0;
        } else {
            ++turnsWithoutProgress;
            QThreadPool::globalInstance()->waitForDone();
            PageBuildSlots::instance()->smallPagePool()->waitForDone();
        }
        ASSERT_LE(turnsWithoutProgress, MostTurnsWithoutProgress)
            << "no page moved on in " << turnsWithoutProgress << " turns after the pools' builds ended; "
            << progressMade() << " messages read and pages sent";
        // One turn: what was posted before it (what its events post waits for the next).
        QCoreApplication::sendPostedEvents();
        int pagesRead = 0;
        for (int i = 0; i < requests.size(); ++i) {
            if (handlers.at(i).isNull()) {
                continue;
            }
            const ReadProgress now = readProgressOf(handlers.at(i));
            const qsizetype read = now.readCount - std::exchange(progress[i], now).readCount;
            pagesRead += read > 0;
            mostReadInATurn = std::max(mostReadInATurn, read);
        }
        mostPagesReadInATurn = std::max(mostPagesReadInATurn, pagesRead);
    }
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        return std::all_of(
            handlers.cbegin(), handlers.cend(), [](const auto &handler) { return handler.isNull(); });
    }));
    EXPECT_LE(mostReadInATurn, LargeMessagesPerSlice) << "one turn read more than a slice of a page";
    EXPECT_EQ(mostPagesReadInATurn, 1) << "one turn read slices of more than one page";
    for (int i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        // Ended by the budget: more than ten large messages, so many slices.
        EXPECT_GT(progress[i].readCount, 10);
        EXPECT_GE(progress[i].sliceCount, (progress[i].readCount + 1) / LargeMessagesPerSlice);
        ASSERT_NE(*pages[i], nullptr);
        ASSERT_NO_FATAL_FAILURE(expectSameFrames(*pages[i], built[i]));
    }
}

// Each slice goes on from the id of the last message read, so what is written between two slices
// neither repeats a message nor passes one over: a newer message written while the newest window
// or the newest messages are read is not in them (the page is the one read before), a message
// deleted behind the read stays (the page is the one read before), and one deleted ahead of it is
// not (the page is the one read after).
TEST_F(TextMessagesInRoomPageTest, WhatIsWrittenBetweenSlicesNeitherRepeatsNorSkipsAMessage)
{
    TextMessageEngine *messages = m_server->engine()->textMessageEngine();
    enum class Expected { PageBefore, PageAfter };
    struct Case
    {
        const char *name;
        std::shared_ptr<csp::Request> request;
        std::function<void()> write;
        Expected expected;
    };
    const auto writeNewer = [&] {
        messages->createTextMessage(1, 10, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
            QStringLiteral("newer"), TextMessageProperties());
    };
    const auto window = [](qint32 requestId, qint64 boundaryId, Direction direction) {
        return std::make_shared<csp::TextMessagesInRoomRequest>(
            requestId, 10, 0, boundaryId, 1000, direction);
    };
    const auto latest = [](qint32 requestId) {
        return std::make_shared<csp::LatestTextMessagesInRoomRequest>(requestId, 10, 0, 1000);
    };
    const QList<Case> cases = {
        {"newest first, a newer message written", window(41, Max, Direction::Previous), writeNewer,
            Expected::PageBefore},
        {"oldest first, a message behind the read deleted", window(42, 0, Direction::Next),
            [&] { messages->deleteTextMessageByTextMessageId(m_topLevel.at(0)); }, Expected::PageBefore},
        {"oldest first, a message ahead of the read deleted", window(43, 0, Direction::Next),
            [&] { messages->deleteTextMessageByTextMessageId(m_large.at(8)); }, Expected::PageAfter},
        {"the newest messages, a newer message written", latest(44), writeNewer, Expected::PageBefore},
        {"the newest messages, an older one not yet read deleted", latest(45),
            [&] { messages->deleteTextMessageByTextMessageId(m_large.at(30)); }, Expected::PageAfter},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TcpOutgoingMessagePointer before = inlinePage(*c.request);
        ASSERT_NE(before, nullptr);
        auto page = std::make_shared<TcpOutgoingMessagePointer>();
        QPointer<RequestHandler> handler(startForEncoded(*c.request, page));
        ASSERT_FALSE(handler.isNull());
        // Until a slice has read messages (a first slice may stop before a large message).
        for (int turn = 0; turn < 100 && readProgressOf(handler).readCount == 0; ++turn) {
            QCoreApplication::sendPostedEvents();
        }
        ASSERT_GT(readProgressOf(handler).readCount, 0) << "no slice read a message";
        ASSERT_FALSE(handler.isNull()) << "the page was read whole before the write";
        c.write();
        m_server->finishTurn();
        const TcpOutgoingMessagePointer after = inlinePage(*c.request);
        ASSERT_NE(after, nullptr);
        // It reads the rest slice by slice.
        ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
            [&] { return handler.isNull(); }, [&] { return readProgressOf(handler).readCount; }))
            << "the page stopped at " << readProgressOf(handler).readCount << " messages read";
        ASSERT_NO_FATAL_FAILURE(expectSameFrames(*page, c.expected == Expected::PageBefore ? before : after));
        ASSERT_NE(before->frame(TcpOutgoingMessage::Compression::NotAllowed),
            after->frame(TcpOutgoingMessage::Compression::NotAllowed))
            << "the write did not change the page";
    }
}

// Over a frame connection the page comes encoded from the pool, as the inline page would, and
// nothing of it stays counted once it has been taken.
TEST_F(TextMessagesInRoomPageTest, AFrameClientGetsThePoolBuiltPage)
{
    const csp::TextMessagesInRoomRequest request(7, 10, 0, Max, 1000, Direction::Previous);
    const TcpOutgoingMessagePointer built = inlinePage(request);
    ASSERT_NE(built, nullptr);
    processor_test::FrameTestClient client(m_server.get());
    client.bindTo(m_server->createSession(1));
    const network_message_processor_impl::PageBuildSlots *buildSlots
        = network_message_processor_impl::PageBuildSlots::instance();
    client.send(request);
    // The page moves on as its slices are read, its slot is taken and given back, and its bytes
    // arrive. (Not the bytes queued for the client: the answers to its keep-alive pings move
    // them all the time.)
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return !client.receivedOf(csp::NetworkMessageType::TextMessagesInRoomResponse).isEmpty(); },
        [&] {
            return qint64(buildSlots->readSliceCount()) + buildSlots->busyCount() + buildSlots->waitingCount()
                + client.arrivingByteCount() + client.received().size();
        }))
        << "the page stopped: " << buildSlots->readSliceCount() << " slices read, " << buildSlots->busyCount()
        << " slots busy, " << client.arrivingByteCount() << " bytes of a frame arrived";
    const QList<QSharedPointer<csp::NetworkMessage>> pages
        = client.receivedOf(csp::NetworkMessageType::TextMessagesInRoomResponse);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.first()->toByteArray(false), built->message().toByteArray(false));
    const tcp_connection_impl::TcpOutputLedger &ledger
        = m_server->server()->tcpConnectionPool()->outputLedger();
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return ledger.totalLoad() == 0; }));
}

// Members over real TLS connections from addresses of their own: while two of them have large
// windows queued for the build slots, a third member's small window and newest page of its own
// room are answered, with the others' pages still waiting (in the order they came, the third
// member's pages would wait behind all of them).
TEST_F(TextMessagesInRoomPageTest, AMembersSmallPagesAreAnsweredWhileAnotherMembersLargePagesAreQueued)
{
    m_server->createUser(2);
    m_server->createRoom(20, {2});
    for (int i = 0; i < 3; ++i) {
        m_server->createTextMessage(2, 20, QStringLiteral("own %1").arg(i));
    }
    // A second flooding member with a room of large messages of its own.
    m_server->createUser(3);
    m_server->createRoom(30, {3});
    for (int i = 0; i < 30; ++i) {
        m_server->createTextMessage(3, 30, QString(300 * 1024, QLatin1Char('z')));
    }
    m_server->finishTurn();
    network_message_processor_impl::PageBuildSlots *buildSlots
        = network_message_processor_impl::PageBuildSlots::instance();
    ASSERT_EQ(buildSlots->busyCount(), 0);

    // Connected before the flood, so that only its two requests are on their way once it asks.
    processor_test::FrameTestClient honest(m_server.get(), QHostAddress(QStringLiteral("127.0.0.3")));
    honest.bindTo(m_server->createSession(2));
    // Members 1 and 3, each from an address of its own, ask for eight windows of about 7 MB on two
    // connections.
    std::vector<std::unique_ptr<processor_test::FrameTestClient>> flood;
    for (const auto &[userId, roomId, address] :
        {std::tuple(1, 10, "127.0.0.1"), std::tuple(3, 30, "127.0.0.4")}) {
        for (int c = 0; c < 2; ++c) {
            flood.push_back(std::make_unique<processor_test::FrameTestClient>(
                m_server.get(), QHostAddress(QString::fromLatin1(address))));
            flood.back()->bindTo(m_server->createSession(userId));
        }
    }
    for (size_t c = 0; c < flood.size(); ++c) {
        for (int k = 0; k < 4; ++k) {
            flood[c]->send(
                csp::TextMessagesInRoomRequest(100 + k, c < 2 ? 10 : 30, 0, Max, 1000, Direction::Previous));
        }
    }
    // Every slot is held, and more of the flood's pages wait.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return buildSlots->busyCount() == buildSlots->slotCount() && buildSlots->waitingCount() >= 8;
    })) << "busy "
        << buildSlots->busyCount() << ", waiting " << buildSlots->waitingCount();

    // Its own login's events are not what it waits for.
    honest.sync();
    honest.clearReceived();
    // What a syncing client asks: everything after an id, whatever the room holds.
    honest.send(csp::TextMessagesInRoomRequest(7, 20, 0, Max, 1000, Direction::Previous));
    honest.send(csp::LatestTextMessagesInRoomRequest(8, 20, 0, 1000));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return !honest.receivedOf(csp::NetworkMessageType::TextMessagesInRoomResponse).isEmpty()
            && !honest.receivedOf(csp::NetworkMessageType::LatestTextMessagesInRoomResponse).isEmpty();
    }));
    // Read right as the honest member's last answer came in.
    const qsizetype stillWaiting = buildSlots->waitingCount();
    EXPECT_GT(stillWaiting, 0) << "the honest member's pages were answered only after every queued page";
    const auto windows = honest.receivedOf(csp::NetworkMessageType::TextMessagesInRoomResponse);
    const auto newest = honest.receivedOf(csp::NetworkMessageType::LatestTextMessagesInRoomResponse);
    ASSERT_EQ(windows.size(), 1);
    ASSERT_EQ(newest.size(), 1);
    EXPECT_EQ(
        static_cast<const csp::TextMessagesInRoomResponse &>(*windows.first()).textMessages().size(), 3);
    EXPECT_EQ(
        static_cast<const csp::LatestTextMessagesInRoomResponse &>(*newest.first()).textMessages().size(), 3);

    // The flooding members go: what they waited for is let go, and nothing stays counted.
    flood.clear();
    const tcp_connection_impl::TcpOutputLedger &ledger
        = m_server->server()->tcpConnectionPool()->outputLedger();
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        return ledger.totalLoad() == 0 && buildSlots->busyCount() == 0 && buildSlots->waitingCount() == 0;
    }));
}

} // namespace
