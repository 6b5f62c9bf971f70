/*
 * Runs the message history requests directly through their handlers, without a network connection,
 * and compares the replies with messages created just before. The engine hands out the message
 * ids, so each test keeps the lists returned by createMessages() and states what it expects as
 * slices of them. The tests cover paging, access to rooms of other users, and the limits on the
 * number of ids, the number of messages and the encoded size of a reply. Where a reply alone can't
 * show what a handler skipped, the captured log lines are counted.
 */
#include "DiscussionChart.h"
#include "Engine.h"
#include "NetworkMessageProcessor.h"
#include "SQLiteDatabase.h"
#include "TextMessageEngine.h"
#include "core/Response.h"
#include "core/ResponseError.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"
#include "text_message/pagination/TextMessagesInRoomRequest.h"
#include "text_message/pagination/TextMessagesInRoomResponse.h"
#include "text_message/sync/LatestTextMessagesInRoomRequest.h"
#include "text_message/sync/LatestTextMessagesInRoomResponse.h"
#include "text_message/sync/TextMessageBundleRequest.h"
#include "text_message/sync/TextMessageBundleResponse.h"
#include "text_message/sync/TextMessageIdToLastModifiedRequest.h"
#include "text_message/sync/TextMessageIdToLastModifiedResponse.h"
#include "text_message/sync/TextMessagePagesRequest.h"
#include "text_message/sync/TextMessagePagesResponse.h"
#include "text_message/sync/TextMessageSummaryChecksumsRequest.h"
#include "text_message/sync/TextMessageSummaryChecksumsResponse.h"
#include "text_message/sync/TextMessagesRequest.h"
#include "text_message/sync/TextMessagesResponse.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

namespace csp = client_server_protocol;
using Direction = csp::TextMessagesInRoomRequest::Direction;

// The history requests as the HTTP side runs them, over a real engine and SQLite: users 1
// and 2 share room 10, room 20 is user 1's alone, room 30 user 2's alone, user 3 has no room.
// Requests come from user 1 unless said otherwise.
class HistorySyncHandlersTest : public ::testing::Test
{
protected:
    // The order matters: rooms name users that must exist, and the runner is built on the
    // processor of a server that is already set up.
    void SetUp() override
    {
        m_server = std::make_unique<processor_test::ProcessorTestServer>(m_folder.path());
        for (const qint64 userId : {1, 2, 3})
            m_server->createUser(userId);
        m_server->createRoom(10, {1, 2});
        m_server->createRoom(20, {1});
        m_server->createRoom(30, {2});
        m_server->finishTurn();
        m_runner = std::make_unique<processor_test::HandlerRunner>(m_server->processor());
    }

    void TearDown() override
    {
        // The runner works on the server's processor, so it goes first. The folder is a plain
        // member and outlives both.
        m_runner.reset();
        m_server.reset();
    }

    // The cast to R is unchecked, so the caller must name the response type that belongs to the
    // request. A missing response is recorded as a failure and returned as null.
    template<typename R> std::unique_ptr<R> run(const csp::Request &request, qint64 userId = 1)
    {
        std::unique_ptr<csp::Response> response = m_runner->run(request, userId, QByteArray());
        EXPECT_NE(response, nullptr);
        // release() hands the response over to the new pointer, so it is owned only once.
        return std::unique_ptr<R>(static_cast<R *>(response.release()));
    }

    // Messages of the user in the room; their ids, ascending.
    QList<qint64> createMessages(
        qint64 roomId, int count, qint64 parentId = 0, const QString &text = QStringLiteral("m"))
    {
        QList<qint64> ids;
        for (int i = 0; i < count; ++i) {
            // The author is always user 1, whatever the room. A parentId of 0 makes a top-level
            // message; any other value puts the message into the discussion under that message.
            ids.append(m_server->engine()->textMessageEngine()->createTextMessage(1, roomId, parentId,
                TextMessageType::Regular, TextMarkupType::TextPlain, text, TextMessageProperties()));
        }
        m_server->finishTurn();
        return ids;
    }

    // Keeps the order of the set, so comparing with a list checks the order as well as the
    // content.
    static QList<qint64> idsOf(const TextMessageSet &textMessages)
    {
        QList<qint64> ids;
        for (const TextMessage &textMessage : textMessages)
            ids.append(textMessage.textMessageId());
        return ids;
    }

    // Measures the whole encoded message, ids and other fields included, and not just the texts.
    static qsizetype encodedSize(const csp::NetworkMessage &message)
    {
        return message.toByteArray(false).size();
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<processor_test::ProcessorTestServer> m_server;
    std::unique_ptr<processor_test::HandlerRunner> m_runner;
};

TEST_F(HistorySyncHandlersTest, PagesInAscendingIdOrder)
{
    const QList<qint64> ids = createMessages(10, 10);
    struct Case
    {
        qint64 roomId;
        qint32 perPage;
        QList<qsizetype> pageSizes;
    };
    // Per page 0 and -3 both act as 1, giving ten pages of one message. Ten per page fills exactly
    // one page with no empty one after it, and a room without messages has no pages. The
    // parentheses in QList<qsizetype>(10, 1) mean ten elements of value 1; braces would make a
    // list of 10 and 1.
    const QList<Case> cases = {{10, 4, {4, 4, 2}}, {10, 0, QList<qsizetype>(10, 1)},
        {10, -3, QList<qsizetype>(10, 1)}, {10, 10, {10}}, {20, 4, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << c.roomId << " per page " << c.perPage);
        const auto response
            = run<csp::TextMessagePagesResponse>(csp::TextMessagePagesRequest(7, c.roomId, c.perPage));
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->requestId(), 7);
        EXPECT_EQ(response->roomId(), c.roomId);
        EXPECT_FALSE(response->error().isError());
        ASSERT_EQ(response->textMessagePages().size(), c.pageSizes.size());
        // Index of the first message of the current page. For sizes 4, 4, 2 the pages must span
        // indices 0 to 3, 4 to 7 and 8 to 9, without gap or overlap.
        qsizetype next = 0;
        for (qsizetype i = 0; i < c.pageSizes.size(); ++i) {
            const EntityPage &page = response->textMessagePages().at(i);
            EXPECT_EQ(page.firstEntityId(), ids.at(next));
            next += c.pageSizes.at(i);
            EXPECT_EQ(page.lastEntityId(), ids.at(next - 1));
        }
    }
}

TEST_F(HistorySyncHandlersTest, ChecksumsAndIdToLastModifiedOfEmptyCases)
{
    createMessages(10, 3);
    const auto noRooms
        = run<csp::TextMessageSummaryChecksumsResponse>(csp::TextMessageSummaryChecksumsRequest(1, 4), 3);
    EXPECT_TRUE(noRooms->roomIdToChecksumMap().isEmpty());
    const auto mine
        = run<csp::TextMessageSummaryChecksumsResponse>(csp::TextMessageSummaryChecksumsRequest(2, 4));
    // Room 20 is listed although it has no messages, and room 30 is missing because user 1 is not
    // in it.
    EXPECT_EQ(mine->roomIdToChecksumMap().keys(), (QList<qint64> {10, 20}));
    EXPECT_EQ(mine->roomIdToChecksumMap().value(10),
        m_server->engine()->textMessageEngine()->textMessageSummaryChecksumByRoomId(10, 4));

    // Far above the ids of the three messages created here. The reply is empty, yet still names
    // the range and room that were asked for.
    const EntityIdRange beyond(1000000, 2000000);
    const auto none = run<csp::TextMessageIdToLastModifiedResponse>(
        csp::TextMessageIdToLastModifiedRequest(3, 10, beyond));
    EXPECT_TRUE(none->textMessageIdToLastModifiedMap().isEmpty());
    EXPECT_EQ(none->requestedTextMessageIdRange(), beyond);
    EXPECT_EQ(none->roomId(), 10);
}

TEST_F(HistorySyncHandlersTest, MessagesByIdsLeaveOutMissingAndForeignAndRefuseTooMany)
{
    const QList<qint64> own = createMessages(10, 2);
    // Created through the engine directly because createMessages() always writes as user 1, who is
    // not in room 30.
    const qint64 foreign = m_server->engine()->textMessageEngine()->createTextMessage(2, 30, 0,
        TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("x"), TextMessageProperties());
    m_server->finishTurn();
    const auto response = run<csp::TextMessagesResponse>(
        csp::TextMessagesRequest(4, FlatSet<qint64> {own.at(0), own.at(1), foreign, 999999}));
    // The foreign message and the id that doesn't exist are both left out without an error, so the
    // reply doesn't tell them apart.
    EXPECT_EQ(idsOf(response->textMessages()), own);
    EXPECT_FALSE(response->error().isError());

    QList<qint64> many;
    // Ids 1 to 10001 are one more than the limit. The count of requested ids alone leads to the
    // refusal; most of them name no message.
    for (qint64 id = 1; id <= 10001; ++id)
        many.append(id);
    const auto refused = run<csp::TextMessagesResponse>(csp::TextMessagesRequest(5, FlatSet<qint64>(many)));
    EXPECT_EQ(refused->requestId(), 5);
    EXPECT_EQ(refused->error().errorText(), QStringLiteral("Too many ids: 10001; at most 10000"));
    EXPECT_TRUE(refused->textMessages().isEmpty());
}

TEST_F(HistorySyncHandlersTest, BundleStopsAtOneThousandAndSkipsForeignRooms)
{
    const QList<qint64> first = createMessages(10, 800);
    const QList<qint64> second = createMessages(20, 800);
    const auto bundle
        = run<csp::TextMessageBundleResponse>(csp::TextMessageBundleRequest(6, {{10, 0}, {20, 0}}));
    ASSERT_EQ(bundle->textMessages().size(), 1000);
    // Rooms are filled in the order of the request: all 800 of room 10, then the first 200 of room
    // 20 to reach 1000.
    EXPECT_EQ(idsOf(bundle->textMessages()), first + second.mid(0, 200));

    test_support::LogCapture log;
    // The foreign room comes first, so this also shows that it is passed over and doesn't end the
    // bundle. The start id is included: from index 790 the last ten of 800 messages are returned.
    const auto own = run<csp::TextMessageBundleResponse>(
        csp::TextMessageBundleRequest(7, {{30, 0}, {10, first.at(790)}}));
    EXPECT_EQ(idsOf(own->textMessages()), first.mid(790));
    EXPECT_EQ(
        log.linesContaining(QStringLiteral("Attempt to retrieve TextMessage-s from not own room:")).size(),
        1);

    // Starts the count anew. User 3 is in neither room, so each of the two logs one line.
    log.clear();
    const auto none
        = run<csp::TextMessageBundleResponse>(csp::TextMessageBundleRequest(8, {{10, 0}, {20, 0}}), 3);
    EXPECT_TRUE(none->textMessages().isEmpty());
    EXPECT_EQ(
        log.linesContaining(QStringLiteral("Attempt to retrieve TextMessage-s from not own room:")).size(),
        2);
}

// A bundle that ends on its budget reads nothing past the message the budget turned away: a
// message after it that the room's chart names and the store lacks, and a foreign room after the
// room, log nothing. The message turned away is read, as ever: the store lacking it ends the room
// there, and the foreign room after it is reached. Rooms 10, 20 and 40 (user 1's) hold the same
// messages, room 50 is user 2's; the store lacks messages behind the caches, which hold none of
// them and charts that name them.
TEST_F(HistorySyncHandlersTest, ABundleEndingOnItsBudgetReadsNothingPastIt)
{
    m_server->createRoom(40, {1});
    m_server->createRoom(50, {2});
    m_server->finishTurn();
    const QString text(10 * 1024, QLatin1Char('w'));
    // Room 20 serves only to measure how many such messages fit into a bundle, as that depends on
    // the encoded size.
    const QList<qint64> measured = createMessages(20, 800, 0, text);
    // Indices 0 to taken - 1 fit, index taken is the message turned away, and taken + 1 is the
    // first one past it. The deletions below are built on these positions.
    const qsizetype taken = run<csp::TextMessageBundleResponse>(csp::TextMessageBundleRequest(17, {{20, 0}}))
                                ->textMessages()
                                .size();
    ASSERT_GT(taken, 500);
    // Index taken + 1 has to exist among the 800 messages, or there would be nothing past the end
    // to delete.
    ASSERT_LT(taken + 1, measured.size()) << "the bundle did not end on its budget";
    const QList<qint64> pastTheEnd = createMessages(10, 800, 0, text);
    const QList<qint64> turnedAway = createMessages(40, 800, 0, text);
    // Deletes the rows by SQL, behind the engine's back, so its charts go on naming them. Both
    // bounds are included.
    const auto lack = [this](qint64 fromId, qint64 toId) {
        m_server->database()->exec(
            QStringLiteral("DELETE FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID BETWEEN %1 AND %2")
                .arg(fromId)
                .arg(toId));
    };
    // Drops the cached messages first, since a message still in memory would be found despite its
    // missing row. The charts are then loaded again, and this must happen before the deletions: a
    // chart read later would no longer name the deleted messages.
    m_server->engine()->clearStorageCache();
    for (const qint64 roomId : {10, 40})
        ASSERT_EQ(m_server->engine()
                      ->textMessageEngine()
                      ->discussionChartByRoomId(roomId)
                      .createdUtcMillisByTextMessageId()
                      .size(),
            800);
    // Room 10 loses everything after the message turned away but keeps that message itself; room
    // 40 loses exactly that one message.
    lack(pastTheEnd.at(taken + 1), pastTheEnd.last());
    lack(turnedAway.at(taken), turnedAway.at(taken));
    m_server->finishTurn();

    struct Case
    {
        const char *name;
        qint64 roomId;
        QList<qint64> expected;
        qsizetype notFoundLines;
        qsizetype foreignRoomLines;
    };
    const Case cases[] = {
        {"lacking a message past the end", 10, pastTheEnd.mid(0, taken), 0, 0},
        {"lacking the message turned away", 40, turnedAway.mid(0, taken), 1, 1},
    };
    for (const Case &c : cases) {
        test_support::LogCapture log;
        // The foreign room 50 comes second, so its log line tells whether the handler went on
        // after the first room.
        const auto bundle = run<csp::TextMessageBundleResponse>(
            csp::TextMessageBundleRequest(18, {{c.roomId, 0}, {50, 0}}));
        EXPECT_EQ(idsOf(bundle->textMessages()), c.expected) << c.name;
        EXPECT_EQ(log.linesContaining(QStringLiteral("TextMessage not found")).size(), c.notFoundLines)
            << c.name;
        EXPECT_EQ(log.linesContaining(QStringLiteral("from not own room")).size(), c.foreignRoomLines)
            << c.name;
    }
}

TEST_F(HistorySyncHandlersTest, WindowDirectionsBoundariesAndCommentCounts)
{
    const QList<qint64> top = createMessages(10, 5);
    // Three comments under the second top-level message. They are in the same room, so a window
    // with parent 0 must leave them out.
    const QList<qint64> discussion = createMessages(10, 3, top.at(1));
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    struct Case
    {
        const char *name;
        qint64 parentId;
        qint64 boundary;
        Direction direction;
        QList<qint64> expected;
    };
    // The boundary itself is not part of the window: before index 3 come indices 1 and 2. Previous
    // takes the messages nearest to the boundary but still returns them in ascending order, so the
    // newest two are indices 3 and 4.
    const QList<Case> cases = {
        {"after 0: the oldest", 0, 0, Direction::Next, top.mid(0, 2)},
        {"before max: the newest", 0, Max, Direction::Previous, top.mid(3, 2)},
        {"before a boundary", 0, top.at(3), Direction::Previous, top.mid(1, 2)},
        {"a discussion", top.at(1), 0, Direction::Next, discussion.mid(0, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = run<csp::TextMessagesInRoomResponse>(
            csp::TextMessagesInRoomRequest(9, 10, c.parentId, c.boundary, 2, c.direction));
        EXPECT_EQ(idsOf(response->textMessages()), c.expected);
        EXPECT_EQ(response->roomId(), 10);
        EXPECT_EQ(response->parentMessageId(), c.parentId);
        // keys() of a QMap is sorted ascending, as the expected ids are, so the lists can be
        // compared directly.
        EXPECT_EQ(response->commentCountByMessageId().keys(), c.expected);
    }
    // Every returned message has its count: 3 under the one with a discussion, 0 elsewhere.
    const auto counted = run<csp::TextMessagesInRoomResponse>(
        csp::TextMessagesInRoomRequest(10, 10, 0, Max, 5, Direction::Previous));
    EXPECT_EQ(counted->commentCountByMessageId(),
        (QMap<qint64, qint32> {
            {top.at(0), 0}, {top.at(1), 3}, {top.at(2), 0}, {top.at(3), 0}, {top.at(4), 0}}));
}

TEST_F(HistorySyncHandlersTest, LimitsBelowZeroOrAboveOneThousandMeanOneThousand)
{
    // More than 1000, so that a limit that is not applied would show as 1100 messages.
    const QList<qint64> ids = createMessages(10, 1100);
    for (const qint32 limit : {-1, 5000, 0, 3}) {
        SCOPED_TRACE(limit);
        // -1 and 5000 give 1000, while 0 is taken literally and gives an empty reply, and 3 gives
        // 3.
        const qsizetype expected = limit == 0 ? 0 : (limit == 3 ? 3 : 1000);
        const auto latest = run<csp::LatestTextMessagesInRoomResponse>(
            csp::LatestTextMessagesInRoomRequest(11, 10, 0, limit));
        // The latest messages are the end of the list: for 1000 of 1100 that is index 100 onwards.
        // The window below starts after id 0 and takes the beginning instead.
        EXPECT_EQ(idsOf(latest->textMessages()), ids.mid(ids.size() - expected));
        const auto window = run<csp::TextMessagesInRoomResponse>(
            csp::TextMessagesInRoomRequest(12, 10, 0, 0, limit, Direction::Next));
        EXPECT_EQ(idsOf(window->textMessages()), ids.mid(0, expected));
    }
}

TEST_F(HistorySyncHandlersTest, LargeMessagesStayWithinOneFrame)
{
    // A thousand texts of 10240 characters come to 10240000 characters, above the 8388608 bytes of
    // the limit, so the size must end the reply before the count of 1000 does.
    const QList<qint64> ids = createMessages(10, 2000, 0, QString(10 * 1024, QLatin1Char('w')));
    constexpr qsizetype FramePayloadLimit = 8 * 1024 * 1024;

    const auto latest
        = run<csp::LatestTextMessagesInRoomResponse>(csp::LatestTextMessagesInRoomRequest(13, 10, 0, 1000));
    const qsizetype taken = latest->textMessages().size();
    // The lower bound catches a reply cut far too early, the upper one shows that the size and not
    // the count ended it.
    EXPECT_GT(taken, 500);
    EXPECT_LT(taken, 1000);
    EXPECT_EQ(idsOf(latest->textMessages()), ids.mid(ids.size() - taken)) << "the newest are kept";
    EXPECT_LE(encodedSize(*latest), FramePayloadLimit);

    const auto before = run<csp::TextMessagesInRoomResponse>(csp::TextMessagesInRoomRequest(
        14, 10, 0, std::numeric_limits<qint64>::max(), 1000, Direction::Previous));
    // Going back from the maximum, the cut falls on the older side and the messages nearest to the
    // boundary stay. The Next window below keeps the oldest for the same reason.
    EXPECT_EQ(idsOf(before->textMessages()), ids.mid(ids.size() - before->textMessages().size()));
    EXPECT_LE(encodedSize(*before), FramePayloadLimit);
    const auto after = run<csp::TextMessagesInRoomResponse>(
        csp::TextMessagesInRoomRequest(15, 10, 0, 0, 1000, Direction::Next));
    EXPECT_EQ(idsOf(after->textMessages()), ids.mid(0, after->textMessages().size()));
    EXPECT_LE(encodedSize(*after), FramePayloadLimit);

    // Bundles fill from the start id upwards, so here too the oldest messages are kept and the
    // rest is left out.
    const auto bundle = run<csp::TextMessageBundleResponse>(csp::TextMessageBundleRequest(16, {{10, 0}}));
    EXPECT_EQ(idsOf(bundle->textMessages()), ids.mid(0, bundle->textMessages().size()));
    EXPECT_GT(bundle->textMessages().size(), 500);
    EXPECT_LE(encodedSize(*bundle), FramePayloadLimit);
}

} // namespace
