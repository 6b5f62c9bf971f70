/*
 * Sends text-message requests to their handlers and checks both the answer and what the engine
 * holds afterwards. A test builds a request and gives it to run(), which has the handler answer it
 * and finishes the server's turn; message() then reads the stored message back from the engine.
 * Times are checked exactly, because the handlers take them from a clock that the fixture replaces
 * and a test moves by assigning to one member. A count of engine events shows whether a request
 * that was refused, or had nothing to do, still caused a change.
 */
#include "Engine.h"
#include "EngineEvent.h"
#include "NetworkMessageProcessor.h"
#include "TextMessageEngine.h"
#include "TextMessageProperties.h"
#include "core/Response.h"
#include "core/ResponseError.h"
#include "handlers/text_message/SetTextMessageTypeRequestHandler.h"
#include "handlers/text_message/SetTextMessageUserReactionRequestHandler.h"
#include "handlers/text_message/SetTextMessagesReadTimestampsRequestHandler.h"
#include "handlers/text_message/TextMessageChangeRoutine.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "test_support/TemporaryFolder.h"
#include "text_message/create/CreateTextMessageRequest.h"
#include "text_message/create/CreateTextMessageResponse.h"
#include "text_message/delete/DeleteTextMessageRequest.h"
#include "text_message/read_timestamps/SetTextMessagesReadTimestampsRequest.h"
#include "text_message/update/SetIssueAssigneesRequest.h"
#include "text_message/update/SetIssueStatusRequest.h"
#include "text_message/update/SetIssueTypeRequest.h"
#include "text_message/update/SetMeetingDateTimeDurationRequest.h"
#include "text_message/update/SetTextMessagePriorityRequest.h"
#include "text_message/update/SetTextMessageTypeRequest.h"
#include "text_message/update/SetTextMessageUserReactionRequest.h"
#include "text_message/update/UpdateTextMessageRequest.h"
#include "text_message/update/UpdateTextMessageResponse.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

namespace csp = client_server_protocol;
using network_message_processor_impl::SetTextMessageUserReactionRequestHandler;
using network_message_processor_impl::TextMessageChangeRoutine;

// The text-message handlers as the HTTP side runs them, over a real engine and SQLite: users
// 1 and 2 are members of room 10, user 3 of no room. Requests come from user 1 unless said
// otherwise. The handlers' clock stands at a fixed time that a test may move.
class TextMessageHandlersTest : public ::testing::Test
{
protected:
    static constexpr qint64 Room = 10;
    static constexpr qint64 StartUtcMillis = 1750000000000;

    void SetUp() override
    {
        // The order matters here: the users must exist before the room that lists them, and the
        // runner is built on the server's processor. The turn is finished before the tests start,
        // so they begin from a settled server.
        m_server = std::make_unique<processor_test::ProcessorTestServer>(m_folder.path());
        for (const qint64 userId : {1, 2, 3})
            m_server->createUser(userId);
        m_server->createRoom(Room, {1, 2});
        m_server->finishTurn();
        m_runner = std::make_unique<processor_test::HandlerRunner>(m_server->processor());
        m_nowUtcMillis = StartUtcMillis;
        // The lambda reads the member at each call, so a test changes the time by assigning to
        // m_nowUtcMillis and need not set the clock again.
        TextMessageChangeRoutine::setClock([this] { return m_nowUtcMillis; });
        // The engine is also the context object of the connection, so the connection ends with the
        // engine. Tests that use the count set it to 0 just before the request they watch.
        QObject::connect(m_server->engine(), &Engine::engineEvent, m_server->engine(),
            [this](const EngineEvent &) { ++m_engineEventCount; });
    }

    void TearDown() override
    {
        // The clock is set through a static function and its lambda holds this fixture's pointer.
        // Left in place it would outlive the fixture and read a destroyed member in a later test.
        TextMessageChangeRoutine::setClock({});
        // The runner was built on the server's processor, so it goes before the server.
        m_runner.reset();
        m_server.reset();
    }

    // Runs one request as the given user, with no connection or session involved. The turn is
    // finished before the response is returned, so a caller can check the stored message and the
    // event count straight away. Tests that don't expect an answer for granted check the pointer
    // first.
    std::unique_ptr<csp::Response> run(const csp::Request &request, qint64 userId = 1)
    {
        auto response = m_runner->run(request, userId, QByteArray());
        m_server->finishTurn();
        return response;
    }

    // Reads the message afresh on each call and returns it by value, so a copy kept from before a
    // request can be compared with the state after it. An id that is not stored gives a message
    // whose isNull() is true.
    TextMessage message(qint64 id) const
    {
        return m_server->engine()->textMessageEngine()->textMessageByTextMessageId(id);
    }

    // Declared before the server, so it is destroyed after it: the server works on files in this
    // folder.
    test_support::TemporaryFolder m_folder;
    std::unique_ptr<processor_test::ProcessorTestServer> m_server;
    std::unique_ptr<processor_test::HandlerRunner> m_runner;
    qint64 m_nowUtcMillis = StartUtcMillis;
    int m_engineEventCount = 0;
};

TEST_F(TextMessageHandlersTest, MissingMessageAnswersErrorAOrBAndChangesNothing)
{
    // The two texts differ only in the final full stop, and the comparison is exact. Edit,
    // assignees and reaction answer with the first; status, issue type, priority, meeting and
    // message type answer with the second.
    const QString a = QStringLiteral("TextMessage not found by textMessageId=77.");
    const QString b = QStringLiteral("TextMessage not found by textMessageId=77");
    struct Case
    {
        const char *name;
        // A function that makes the request, not the request itself: the list below copies its
        // cases, and a unique_ptr member would make a case impossible to copy.
        std::function<std::unique_ptr<csp::Request>()> request;
        QString error;
        csp::NetworkMessageType::Value responseType;
    };
    const QList<Case> cases = {
        {"issue status",
            [] { return std::make_unique<csp::SetIssueStatusRequest>(1, 77, IssueStatus::Done); }, b,
            csp::NetworkMessageType::SetIssueStatusResponse},
        {"issue type", [] { return std::make_unique<csp::SetIssueTypeRequest>(2, 77, IssueType::Bug); }, b,
            csp::NetworkMessageType::SetIssueTypeResponse},
        {"priority",
            [] {
                return std::make_unique<csp::SetTextMessagePriorityRequest>(3, 77, TextMessagePriority::High);
            },
            b, csp::NetworkMessageType::SetTextMessagePriorityResponse},
        {"meeting",
            [] {
                return std::make_unique<csp::SetMeetingDateTimeDurationRequest>(
                    4, 77, DateTimeDuration(1, 2));
            },
            b, csp::NetworkMessageType::SetMeetingDateTimeDurationResponse},
        {"message type",
            [] { return std::make_unique<csp::SetTextMessageTypeRequest>(5, 77, TextMessageType::Issue); }, b,
            csp::NetworkMessageType::SetTextMessageTypeResponse},
        {"edit",
            [] {
                return std::make_unique<csp::UpdateTextMessageRequest>(6, 77, TextMessageType::Regular,
                    TextMarkupType::TextPlain, QStringLiteral("x"), QByteArray());
            },
            a, csp::NetworkMessageType::UpdateTextMessageResponse},
        {"assignees",
            [] { return std::make_unique<csp::SetIssueAssigneesRequest>(7, 77, FlatSet<qint64> {2}); }, a,
            csp::NetworkMessageType::SetIssueAssigneesResponse},
        {"reaction",
            [] {
                return std::make_unique<csp::SetTextMessageUserReactionRequest>(8, 77, QStringLiteral("+1"));
            },
            a, csp::NetworkMessageType::SetTextMessageUserReactionResponse},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = c.request();
        // Set back for each case, so an event caused by one case is not counted against the next.
        m_engineEventCount = 0;
        const auto response = run(*request);
        ASSERT_NE(response, nullptr);
        // A failure still comes in the response type that belongs to the request and carries its
        // request id, with error code 1.
        EXPECT_EQ(response->type().value(), c.responseType);
        EXPECT_EQ(response->requestId(), request->requestId());
        EXPECT_EQ(response->error().errorCode(), 1);
        EXPECT_EQ(response->error().errorText(), c.error);
        EXPECT_EQ(m_engineEventCount, 0);
    }
    EXPECT_TRUE(message(77).isNull());
}

TEST_F(TextMessageHandlersTest, EditKeepsReactionsAndLeavesOnlyTheEditorAmongReaders)
{
    // The stored message and the client's bytes are given conflicting values, so the checks at the
    // end show where each property of the edited message comes from: the stored message, the
    // client or the server's clock.
    const qint64 id = m_server->createTextMessage(1, Room, QStringLiteral("first"));
    TextMessage stored = message(id);
    TextMessageProperties storedProperties = stored.properties();
    // User 2's reaction and read mark are written straight through the engine, so this starting
    // state does not depend on another handler.
    storedProperties.m_textMessageUserReactions.setUserReaction(2, QStringLiteral("heart"));
    storedProperties.m_textMessageReadTimestamps.insert(2, StartUtcMillis - 5);
    stored.setProperties(storedProperties);
    m_server->engine()->textMessageEngine()->updateTextMessage(stored);
    m_server->finishTurn();

    // Whatever the client's bytes hold for readers, reactions and the edit time is ignored.
    TextMessageProperties sent;
    sent.m_textMessageReadTimestamps.insert(3, 123);
    sent.m_textMessageUserReactions.setUserReaction(3, QStringLiteral("x"));
    sent.m_lastEditedUtcMillis = 42;
    sent.m_priority = TextMessagePriority::High;
    sent.m_issueStatus = IssueStatus::Done;
    sent.m_repliedToTextMessageId = 5;
    // Moved on by a second, so the expected edit time differs from both the fixed start and the 42
    // that the client sent.
    m_nowUtcMillis = StartUtcMillis + 1000;
    const auto response = run(csp::UpdateTextMessageRequest(9, id, TextMessageType::Regular,
        TextMarkupType::TextPlain, QStringLiteral("second"), sent.toByteArray()));
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->error().errorCode(), 0);
    EXPECT_EQ(static_cast<csp::UpdateTextMessageResponse *>(response.get())->updatedTextMessageId(), id);

    const TextMessage edited = message(id);
    EXPECT_EQ(edited.text(), QStringLiteral("second"));
    EXPECT_EQ(edited.properties().m_textMessageUserReactions, storedProperties.m_textMessageUserReactions);
    // User 2 had read the old text, so that mark is gone, and the client's entry for user 3 was
    // not taken over. Only user 1, who edited, is left, with the time of the edit.
    EXPECT_EQ(edited.properties().m_textMessageReadTimestamps,
        (TextMessageReadTimestamps {{1, StartUtcMillis + 1000}}));
    EXPECT_EQ(edited.properties().m_lastEditedUtcMillis, StartUtcMillis + 1000);
    EXPECT_EQ(edited.lastModifiedUtcMillis(), StartUtcMillis + 1000);
    // Priority, issue status and the replied-to id are the client's to set, so these come from the
    // sent bytes.
    EXPECT_EQ(edited.properties().m_priority, TextMessagePriority::High);
    EXPECT_EQ(edited.properties().m_issueStatus, IssueStatus::Done);
    EXPECT_EQ(edited.properties().m_repliedToTextMessageId, 5);
}

TEST_F(TextMessageHandlersTest, TypeChangeSetsIssueAndMeetingAndClearsNothingWhenTurnedBack)
{
    // User 2 writes the message and user 1 changes its type. The assignee expected below is 1, so
    // it is the user who made the change, not the author.
    const qint64 id = m_server->createTextMessage(2, Room, QStringLiteral("plan"));
    m_nowUtcMillis = StartUtcMillis + 10;
    ASSERT_EQ(run(csp::SetTextMessageTypeRequest(1, id, TextMessageType::Issue))->error().errorCode(), 0);
    EXPECT_EQ(message(id).textMessageType(), TextMessageType::Issue);
    EXPECT_EQ(message(id).properties().m_issueAssignees, QList<qint64> {1});

    // The clock moves by 10 before each change, so a time found in the message tells which of the
    // three changes wrote it.
    m_nowUtcMillis = StartUtcMillis + 20;
    ASSERT_EQ(run(csp::SetTextMessageTypeRequest(2, id, TextMessageType::Meeting))->error().errorCode(), 0);
    // The request carries no meeting time. The handler starts the meeting at its own clock, here
    // StartUtcMillis + 20, and gives it the fixed default duration.
    const DateTimeDuration meeting(StartUtcMillis + 20,
        network_message_processor_impl::SetTextMessageTypeRequestHandler::MeetingDurationMillis);
    EXPECT_EQ(message(id).properties().m_dateTimeDuration, meeting);
    EXPECT_EQ(message(id).properties().m_issueAssignees, QList<qint64> {1});

    m_nowUtcMillis = StartUtcMillis + 30;
    ASSERT_EQ(run(csp::SetTextMessageTypeRequest(3, id, TextMessageType::Regular))->error().errorCode(), 0);
    const TextMessage regular = message(id);
    EXPECT_EQ(regular.textMessageType(), TextMessageType::Regular);
    // Turning the message back to a regular one keeps the assignee from the first change and the
    // meeting time from the second, while the modification time and read mark follow the third.
    EXPECT_EQ(regular.properties().m_issueAssignees, QList<qint64> {1});
    EXPECT_EQ(regular.properties().m_dateTimeDuration, meeting);
    EXPECT_EQ(regular.lastModifiedUtcMillis(), StartUtcMillis + 30);
    EXPECT_EQ(regular.properties().m_textMessageReadTimestamps,
        (TextMessageReadTimestamps {{1, StartUtcMillis + 30}}));
}

TEST_F(TextMessageHandlersTest, PropertySettersStoreTheirMemberAndMarkModified)
{
    // All five setters run on one message and the result is read only once at the end, so this
    // also shows that a later setter leaves the values of the earlier ones alone.
    const qint64 id = m_server->createTextMessage(2, Room, QStringLiteral("task"));
    m_nowUtcMillis = StartUtcMillis + 5;
    EXPECT_EQ(run(csp::SetIssueStatusRequest(1, id, IssueStatus::InProgress))->error().errorCode(), 0);
    EXPECT_EQ(run(csp::SetIssueTypeRequest(2, id, IssueType::Bug))->error().errorCode(), 0);
    EXPECT_EQ(
        run(csp::SetTextMessagePriorityRequest(3, id, TextMessagePriority::Blocker))->error().errorCode(), 0);
    EXPECT_EQ(
        run(csp::SetMeetingDateTimeDurationRequest(4, id, DateTimeDuration(7, 8)))->error().errorCode(), 0);
    EXPECT_EQ(run(csp::SetIssueAssigneesRequest(5, id, FlatSet<qint64> {3, 2}))->error().errorCode(), 0);
    const TextMessage changed = message(id);
    EXPECT_EQ(changed.properties().m_issueStatus, IssueStatus::InProgress);
    EXPECT_EQ(changed.properties().m_issueType, IssueType::Bug);
    EXPECT_EQ(changed.properties().m_priority, TextMessagePriority::Blocker);
    EXPECT_EQ(changed.properties().m_dateTimeDuration, DateTimeDuration(7, 8));
    // The set was given as 3, 2 and is stored as a list in ascending order. User 3 need not be a
    // member of the room for the request to succeed.
    EXPECT_EQ(changed.properties().m_issueAssignees, (QList<qint64> {2, 3}));
    EXPECT_EQ(changed.properties().m_textMessageReadTimestamps,
        (TextMessageReadTimestamps {{1, StartUtcMillis + 5}}));
}

TEST_F(TextMessageHandlersTest, ReadMarks)
{
    // This test puts the handlers' clock at the real time instead of the fixed one, and the
    // expected marks are taken from the same value.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_nowUtcMillis = now;
    constexpr qint64 Earliest
        = network_message_processor_impl::SetTextMessagesReadTimestampsRequestHandler::EarliestReadUtcMillis;
    struct Case
    {
        const char *name;
        QList<qint64> timestamps; // one per message, or fewer
        QList<qint64> expected; // user 2's stored read time per message; -1 for none
    };
    // Times are held between the earliest instant and now, both included: 0 is raised to Earliest,
    // a minute ago stays, and an hour ahead is cut to now. With two times for three ids no mark is
    // stored, not even for the first two, and the answer is still a success.
    const QList<Case> cases = {
        {"no times: all now", {}, {now, now, now}},
        {"three ids, two times: nothing", {now - 10, now - 20}, {-1, -1, -1}},
        {"zero, past and future", {0, now - 60000, now + 3600000}, {Earliest, now - 60000, now}},
        {"at the earliest instant", {Earliest, Earliest + 1, now}, {Earliest, Earliest + 1, now}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New messages for each case keep the marks of one case out of the next. User 1 writes
        // them and user 2 marks them, so a mark of user 2 can only come from the request.
        const QList<qint64> ids = {m_server->createTextMessage(1, Room, QStringLiteral("a")),
            m_server->createTextMessage(1, Room, QStringLiteral("b")),
            m_server->createTextMessage(1, Room, QStringLiteral("c"))};
        m_server->finishTurn();
        const auto response = run(csp::SetTextMessagesReadTimestampsRequest(11, ids, c.timestamps), 2);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->error().errorCode(), 0);
        for (int i = 0; i < ids.size(); ++i)
            EXPECT_EQ(
                message(ids.at(i)).properties().m_textMessageReadTimestamps.value(2, -1), c.expected.at(i))
                << i;
    }
    // An empty list is answered and changes nothing.
    m_engineEventCount = 0;
    EXPECT_EQ(run(csp::SetTextMessagesReadTimestampsRequest(12, {}, {}), 2)->error().errorCode(), 0);
    EXPECT_EQ(m_engineEventCount, 0);
}

TEST_F(TextMessageHandlersTest, ReadMarksOfMoreThanTenThousandIdsAreRefused)
{
    QList<qint64> ids;
    // One id more than the limit. None of these messages is stored, yet the expected error is
    // about the number of ids, not about a missing message.
    for (qint64 id = 1; id <= 10001; ++id)
        ids.append(id);
    const auto response = run(csp::SetTextMessagesReadTimestampsRequest(13, ids, {}));
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->error().errorCode(), 1);
    EXPECT_EQ(response->error().errorText(), QStringLiteral("Too many ids: 10001; at most 10000"));
}

TEST_F(TextMessageHandlersTest, ReactionsKeepReadersAndText)
{
    const qint64 id = m_server->createTextMessage(2, Room, QStringLiteral("hello"));
    m_server->finishTurn();
    // Taken before the first reaction, so the later comparison needs no assumption about which
    // readers a new message starts with.
    const TextMessageReadTimestamps readers = message(id).properties().m_textMessageReadTimestamps;
    m_nowUtcMillis = StartUtcMillis + 7;
    // The same reaction is sent twice, as requests 20 and 21. The second neither removes it nor
    // counts it again: one group with one user remains.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(run(csp::SetTextMessageUserReactionRequest(20 + i, id, QStringLiteral("+1")))
                      ->error()
                      .errorCode(),
            0);
    TextMessage reacted = message(id);
    ASSERT_EQ(reacted.properties().m_textMessageUserReactions.reactionGroups().size(), 1);
    EXPECT_EQ(reacted.properties().m_textMessageUserReactions.reactionGroups().first().size(), 1);
    EXPECT_EQ(reacted.properties().m_textMessageReadTimestamps, readers);
    EXPECT_EQ(reacted.text(), QStringLiteral("hello"));
    // A reaction moves the modification time as an edit does, but unlike an edit it leaves the
    // readers as they were.
    EXPECT_EQ(reacted.lastModifiedUtcMillis(), StartUtcMillis + 7);

    // An empty reaction takes the user's own one away. User 1's was the only one, so none are
    // left.
    ASSERT_EQ(run(csp::SetTextMessageUserReactionRequest(22, id, QString()))->error().errorCode(), 0);
    EXPECT_TRUE(message(id).properties().m_textMessageUserReactions.isEmpty());

    // A reaction of the longest allowed length is kept; one unit more is refused and changes nothing.
    const qsizetype longest = SetTextMessageUserReactionRequestHandler::MaxReactionLength;
    ASSERT_EQ(run(csp::SetTextMessageUserReactionRequest(23, id, QString(longest, QChar(u'a'))))
                  ->error()
                  .errorCode(),
        0);
    const TextMessage before = message(id);
    const auto refused
        = run(csp::SetTextMessageUserReactionRequest(24, id, QString(longest + 1, QChar(u'b'))));
    // The text holds the numbers 65 and 64 as written, so a change of MaxReactionLength needs a
    // change here too.
    EXPECT_EQ(refused->error().errorText(),
        QStringLiteral("The reaction is too long: 65 UTF-16 units; at most 64"));
    EXPECT_EQ(
        message(id).properties().m_textMessageUserReactions, before.properties().m_textMessageUserReactions);
    EXPECT_EQ(message(id).lastModifiedUtcMillis(), before.lastModifiedUtcMillis());
}

TEST_F(TextMessageHandlersTest, DeleteOfAMissingIdAnswersSuccess)
{
    const qint64 id = m_server->createTextMessage(1, Room, QStringLiteral("kept"));
    m_server->finishTurn();
    // Unlike the change requests, which answer error 1 for a missing message, a delete succeeds
    // when there is nothing to delete, so repeating one does no harm. The stored message must
    // survive it.
    const auto response = run(csp::DeleteTextMessageRequest(30, 9999));
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->error().errorCode(), 0);
    EXPECT_FALSE(message(id).isNull());
    ASSERT_EQ(run(csp::DeleteTextMessageRequest(31, id))->error().errorCode(), 0);
    EXPECT_TRUE(message(id).isNull());
}

TEST_F(TextMessageHandlersTest, CreateAnswersTheStoredIdAndAnErrorWhenTheEngineRefuses)
{
    const auto created = run(csp::CreateTextMessageRequest(40, Room, 0, TextMessageType::Regular,
        TextMarkupType::TextPlain, QStringLiteral("hi"), QByteArray()));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->error().errorCode(), 0);
    const qint64 id = static_cast<csp::CreateTextMessageResponse *>(created.get())->createdTextMessageId();
    EXPECT_EQ(message(id).text(), QStringLiteral("hi"));
    EXPECT_EQ(message(id).userId(), 1);

    // The id the next create will draw is taken by a message stored under it beforehand.
    TextMessageEngine *engine = m_server->engine()->textMessageEngine();
    // This call uses up one id, so the next create draws the one after it: if it returns 5, the
    // message below is stored under 6 and the refused create draws 6. Nothing may draw another id
    // in between.
    const qint64 drawn = engine->nextTextMessageId();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    engine->createTextMessage(TextMessage(drawn + 1, 2, Room, 0, TextMessageType::Regular,
        TextMarkupType::TextPlain, QStringLiteral("squatter"), TextMessageProperties(), now, now));
    m_server->finishTurn();
    // Confirms that the id is really occupied; otherwise the create below would have no reason to
    // fail.
    ASSERT_FALSE(message(drawn + 1).isNull());
    const auto refused = run(csp::CreateTextMessageRequest(41, Room, 0, TextMessageType::Regular,
        TextMarkupType::TextPlain, QStringLiteral("lost?"), QByteArray()));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->error().errorCode(), 1);
    EXPECT_EQ(refused->error().errorText(), QStringLiteral("Cannot create text message in database."));
    // A refused create still answers with its own response type, with -1 in place of an id.
    EXPECT_EQ(static_cast<csp::CreateTextMessageResponse *>(refused.get())->createdTextMessageId(), -1);
    // The refused create must not have overwritten the message that already held the id.
    EXPECT_EQ(message(drawn + 1).text(), QStringLiteral("squatter"));
}

} // namespace
