/*
 * Sends requests to post, list, comment on, mark as read and delete text messages to a test
 * server, then checks the answers' status and JSON and looks into the engine for what was stored.
 * SetUp gives a test its own server, users and rooms, and the callers of a test share that server.
 * Test data comes through the routes, through the server's create helpers, which are followed by
 * finishTurn before the next request, or by SQL on the database handle. The SQL rows bypass the
 * engine, so its cache is cleared before the requests that depend on them.
 */
#include "RestRoutesTestServer.h"

#include "Engine.h"
#include "Room.h"
#include "RoomEngine.h"
#include "SQLiteDatabase.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "TextMessageProperties.h"
#include "UserProperties.h"
#include "UserToRoomRelationProperties.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using rest_routes_test::RestAnswer;
using rest_routes_test::RestCaller;
using rest_routes_test::RestCredentials;
using rest_routes_test::RestRoutesTestServer;

// The request paths and one INSERT below spell these ids out as 10 and 20, so a change here must
// be made there too.
constexpr qint64 TextRoutesRoomId = 10;
constexpr qint64 TextRoutesListingRoomId = 20;

// The ids of the listed messages, in the answer's order.
QList<qint64> textRoutesListedIds(const RestAnswer &answer)
{
    QList<qint64> ids;
    // An answer without a "messages" array gives an empty list, just as an empty page does, so an
    // expected empty list proves something only beside a check of the status or another key.
    for (const QJsonValue &message : answer.json.value(QStringLiteral("messages")).toArray())
        ids.append(message.toObject().value(QStringLiteral("messageId")).toInteger());
    return ids;
}

// The text streamed into a failed check: the answer's body, then its trace.
std::string textRoutesDescribe(const RestAnswer &answer)
{
    return answer.body.toStdString() + answer.trace.toStdString();
}

// Alice and Bob share a public room and a private room; Carol shares nothing with Alice.
class TextMessageRoutesTest : public ::testing::TestWithParam<RestCredentials>
{
protected:
    // Users come before rooms because the rooms take their ids as members.
    void SetUp() override
    {
        m_server = std::make_unique<RestRoutesTestServer>(m_folder.path());
        // The passwords follow the pattern name plus "-secret", which callerOf rebuilds from the
        // name; a user made with another password could not log in through it.
        m_alice = m_server->createUser(QStringLiteral("alice"), QStringLiteral("alice-secret"));
        m_bob = m_server->createUser(QStringLiteral("bob"), QStringLiteral("bob-secret"));
        m_carol = m_server->createUser(QStringLiteral("carol"), QStringLiteral("carol-secret"));
        // Carol is left out of both public rooms and has no private room with Alice; the refusals
        // tested below rest on that.
        m_server->createPublicRoom(TextRoutesRoomId, {m_alice, m_bob});
        // Alice's first posts go to other rooms, so this one holds exactly the messages that the
        // paging cases create and expect.
        m_server->createPublicRoom(TextRoutesListingRoomId, {m_alice});
        m_privateRoomId = m_server->createPrivateRoom(m_alice, m_bob);
        m_server->finishTurn();
    }

    // Makes a client that acts as the given user with the given kind of credentials. A caller that
    // is not ready fails the test but is still returned, so the test runs on. It holds a plain
    // pointer to the server and must not outlive the fixture.
    std::unique_ptr<RestCaller> callerOf(qint64 userId, const QString &name, RestCredentials credentials)
    {
        auto caller = std::make_unique<RestCaller>(
            m_server.get(), credentials, userId, name, name + QStringLiteral("-secret"), m_folder.path());
        EXPECT_TRUE(caller->isReady());
        return caller;
    }

    // Reads the message from the engine rather than through a route, so a check does not depend on
    // the answer under test. A deleted message comes back null.
    TextMessage textMessage(qint64 textMessageId) const
    {
        return m_server->engine()->textMessageEngine()->textMessageByTextMessageId(textMessageId);
    }

    // Declared before the server, so it is destroyed after it: the folder outlasts the server that
    // works in it.
    test_support::TemporaryFolder m_folder;
    std::unique_ptr<RestRoutesTestServer> m_server;
    qint64 m_alice = 0;
    qint64 m_bob = 0;
    qint64 m_carol = 0;
    qint64 m_privateRoomId = 0;
};

// A whole session of the browser: post into a room and to a user, page through a room, comment,
// read the comments, mark as read and delete.
TEST_P(TextMessageRoutesTest, PostListCommentReadAndDelete)
{
    auto alice = callerOf(m_alice, QStringLiteral("alice"), GetParam());
    TextMessageEngine *messages = m_server->engine()->textMessageEngine();

    RestAnswer answer
        = alice->post(QStringLiteral("/api/v1/rooms/10/messages"), R"({"content": "hello room"})");
    ASSERT_EQ(answer.status, 200) << textRoutesDescribe(answer);
    EXPECT_EQ(answer.json, QJsonObject({{QStringLiteral("httpStatusCode"), 200}}));
    // The answer carries no message id, so the new message is found as the latest top-level one of
    // its room.
    const TextMessage posted = messages->lastTopLevelTextMessageByRoomId(TextRoutesRoomId);
    EXPECT_EQ(posted.text(), QStringLiteral("hello room"));
    EXPECT_EQ(posted.userId(), m_alice);
    EXPECT_EQ(posted.textMessageType(), TextMessageType::Regular);
    EXPECT_EQ(posted.textMarkupType(), TextMarkupType::TextPlain);

    answer
        = alice->post(QStringLiteral("/api/v1/users/%1/messages").arg(m_bob), R"({"content": "hello bob"})");
    ASSERT_EQ(answer.status, 200) << textRoutesDescribe(answer);
    // A post addressed to a user lands in the private room that SetUp made for the pair.
    EXPECT_EQ(messages->lastTopLevelTextMessageByRoomId(m_privateRoomId).text(), QStringLiteral("hello bob"));

    // No private room with Carol: refused before the body is read, and none is made.
    answer = alice->post(QStringLiteral("/api/v1/users/%1/messages").arg(m_carol), "not json at all");
    EXPECT_EQ(answer.status, 400) << textRoutesDescribe(answer);
    // Were the body parsed first, the error would be a JSON parse error; this text shows that the
    // room is looked up earlier.
    EXPECT_EQ(
        answer.json.value(QStringLiteral("errorText")).toString(), QStringLiteral("Private Room not found"));
    EXPECT_TRUE(m_server->engine()->roomEngine()->findPrivateRoomByUserIds(m_alice, m_carol).isNull());

    // Five messages to page through, the second with a comment of Bob's.
    QList<qint64> ids;
    // The ids are kept in order of creation, so ids[0] is "m1" and ids[4] is "m5".
    for (int i = 1; i <= 5; ++i)
        ids.append(
            m_server->createTextMessage(m_alice, TextRoutesListingRoomId, QStringLiteral("m%1").arg(i)));
    // The last argument is the parent, which makes this a comment under "m2" and keeps it out of
    // the room listings below.
    const qint64 oldComment
        = m_server->createTextMessage(m_alice, TextRoutesListingRoomId, QStringLiteral("c"), ids[1]);
    m_server->finishTurn();

    struct ListingCase
    {
        QString query;
        QList<qint64> expected;
    };
    const QString cursor2 = QString::number(ids[1]);
    const QString cursor4 = QString::number(ids[3]);
    // Expected pages over m1 to m5. Without a cursor, backward starts at the end: limit 2 gives m4
    // and m5, still in ascending order. "Backward" with a capital is not recognised and pages
    // forward, while "back" is accepted. The cursor itself is excluded: back from m4 gives m2 and
    // m3, forward from m2 gives m3 and m4. A cursor of -1 or "abc" counts as none and a limit of
    // -1 as no limit, but a limit that is unreadable or too large for 32 bits gives an empty page,
    // as 0 does.
    const QList<ListingCase> cases = {
        {QString(), ids},
        {QStringLiteral("?direction=backward&limit=2"), {ids[3], ids[4]}},
        {QStringLiteral("?direction=Backward&limit=2"), {ids[0], ids[1]}},
        {QStringLiteral("?direction=back&cursor=") + cursor4 + QStringLiteral("&limit=2"), {ids[1], ids[2]}},
        {QStringLiteral("?cursor=") + cursor2 + QStringLiteral("&limit=2"), {ids[2], ids[3]}},
        {QStringLiteral("?cursor=-1&direction=backward&limit=1"), {ids[4]}},
        {QStringLiteral("?cursor=abc&limit=-1"), ids},
        {QStringLiteral("?limit=abc"), {}},
        {QStringLiteral("?limit=99999999999"), {}},
        {QStringLiteral("?limit=0"), {}},
        // The parent's comments are all the handler gives, and the room listing leaves them out.
        {QStringLiteral("?parent=") + cursor2, {}},
    };
    for (const ListingCase &listing : cases) {
        answer = alice->get(QStringLiteral("/api/v1/rooms/20/messages") + listing.query);
        ASSERT_EQ(answer.status, 200) << listing.query.toStdString() << textRoutesDescribe(answer);
        EXPECT_EQ(textRoutesListedIds(answer), listing.expected) << listing.query.toStdString();
        // Shows that an empty list is a real listing of this room and not an answer that lacks the
        // key.
        EXPECT_EQ(answer.json.value(QStringLiteral("roomId")).toInteger(), TextRoutesListingRoomId);
    }
    answer = alice->get(QStringLiteral("/api/v1/rooms/20/messages?limit=2"));
    const QJsonArray firstPage = answer.json.value(QStringLiteral("messages")).toArray();
    // Stops the test before the indexing below if the page is short.
    ASSERT_EQ(firstPage.size(), 2);
    EXPECT_EQ(firstPage[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("m1"));
    EXPECT_EQ(firstPage[0].toObject().value(QStringLiteral("commentCount")).toInt(), 0);
    // The comment under "m2" is counted here although the listing itself does not contain it.
    EXPECT_EQ(firstPage[1].toObject().value(QStringLiteral("commentCount")).toInt(), 1);

    // A comment under the third message, then its listing: comments only.
    answer = alice->post(
        QStringLiteral("/api/v1/messages/%1/comments").arg(ids[2]), R"({"content": "a comment"})");
    ASSERT_EQ(answer.status, 200) << textRoutesDescribe(answer);
    answer = alice->get(QStringLiteral("/api/v1/messages/%1/comments").arg(ids[2]));
    ASSERT_EQ(answer.status, 200) << textRoutesDescribe(answer);
    EXPECT_EQ(answer.json.value(QStringLiteral("roomId")).toInteger(), TextRoutesListingRoomId);
    EXPECT_EQ(answer.json.value(QStringLiteral("parentMessageId")).toInteger(), ids[2]);
    const QJsonArray comments = answer.json.value(QStringLiteral("messages")).toArray();
    // "m3" had no comment before, so the one just posted must be the only entry.
    ASSERT_EQ(comments.size(), 1);
    const QJsonObject comment = comments[0].toObject();
    EXPECT_EQ(comment.value(QStringLiteral("text")).toString(), QStringLiteral("a comment"));
    EXPECT_EQ(comment.value(QStringLiteral("parentMessageId")).toInteger(), ids[2]);
    EXPECT_EQ(comment.value(QStringLiteral("userId")).toInteger(), m_alice);
    // The older comment is found under its own parent "m2", and the comment on "m3" does not mix
    // in.
    answer
        = alice->get(QStringLiteral("/api/v1/messages/%1/comments?direction=backward&limit=1").arg(ids[1]));
    EXPECT_EQ(textRoutesListedIds(answer), QList<qint64>({oldComment})) << textRoutesDescribe(answer);

    // Read by Bob's message in the shared room, as Alice.
    const qint64 bobsMessage
        = m_server->createTextMessage(m_bob, TextRoutesRoomId, QStringLiteral("from bob"));
    m_server->finishTurn();
    // Checked before the request too, so that the timestamp found afterwards can only come from
    // it.
    EXPECT_FALSE(textMessage(bobsMessage).properties().m_textMessageReadTimestamps.contains(m_alice));
    // This route needs no body; an empty one is accepted, unlike when posting a message.
    answer = alice->post(QStringLiteral("/api/v1/messages/%1/read").arg(bobsMessage), QByteArray());
    ASSERT_EQ(answer.status, 200) << textRoutesDescribe(answer);
    EXPECT_TRUE(textMessage(bobsMessage).properties().m_textMessageReadTimestamps.contains(m_alice));

    // Deleting a message takes its comments along.
    answer = alice->deleteResource(QStringLiteral("/api/v1/messages/%1").arg(ids[2]));
    ASSERT_EQ(answer.status, 200) << textRoutesDescribe(answer);
    EXPECT_EQ(answer.json, QJsonObject({{QStringLiteral("httpStatusCode"), 200}}));
    EXPECT_TRUE(textMessage(ids[2]).isNull());
    answer = alice->get(QStringLiteral("/api/v1/rooms/20/messages"));
    // Only "m3" is gone; the others keep their order.
    EXPECT_EQ(textRoutesListedIds(answer), QList<qint64>({ids[0], ids[1], ids[3], ids[4]}));
}

// Runs the whole session once for each kind of credentials.
INSTANTIATE_TEST_SUITE_P(Credentials, TextMessageRoutesTest,
    ::testing::Values(RestCredentials::LoginCookie, RestCredentials::WebApiToken),
    [](const ::testing::TestParamInfo<RestCredentials> &info) {
        // GoogleTest puts these names into the test names, where only letters, digits and
        // underscores are allowed.
        return info.param == RestCredentials::LoginCookie ? std::string("LoginCookie")
                                                          : std::string("WebApiToken");
    });

using TextMessageRouteErrorsTest = TextMessageRoutesTest;

// What the bridge makes of ids, bodies, denials and refusals on these routes.
TEST_P(TextMessageRouteErrorsTest, IdsBodiesAndRefusals)
{
    auto alice = callerOf(m_alice, QStringLiteral("alice"), GetParam());
    auto bob = callerOf(m_bob, QStringLiteral("bob"), GetParam());
    TextMessageEngine *messages = m_server->engine()->textMessageEngine();

    // Twenty digits exceed the largest qint64, 9223372036854775807, so the path yields no request
    // at all and the answer is 500 rather than 404.
    const QString longId = QStringLiteral("/api/v1/rooms/99999999999999999999/messages");
    RestAnswer answer = alice->get(longId);
    EXPECT_EQ(answer.status, 500) << textRoutesDescribe(answer);
    EXPECT_EQ(answer.json.value(QStringLiteral("errorText")).toString(),
        QStringLiteral("Cannot create Request for ") + longId);

    answer = alice->post(QStringLiteral("/api/v1/rooms/10/messages"), QByteArray());
    EXPECT_EQ(answer.status, 400) << textRoutesDescribe(answer);
    const QString parseError = answer.json.value(QStringLiteral("errorText")).toString();
    // The prefix is 18 characters long, so a greater size means that a reason follows it, without
    // tying the test to the parser's wording.
    EXPECT_TRUE(parseError.startsWith(QStringLiteral("JSON Parse Error: ")) && parseError.size() > 18)
        << parseError.toStdString();

    // An array reads as an object without keys, and a number is no text: both post an empty text.
    for (const QByteArray &body : {QByteArray("[\"content\", 1]"), QByteArray(R"({"content": 42})")}) {
        answer = alice->post(QStringLiteral("/api/v1/rooms/10/messages"), body);
        ASSERT_EQ(answer.status, 200) << body.toStdString() << textRoutesDescribe(answer);
        const TextMessage posted = messages->lastTopLevelTextMessageByRoomId(TextRoutesRoomId);
        // An empty text counts only for a message that was really found.
        EXPECT_FALSE(posted.isNull());
        // A null and an empty QString compare equal, so either form passes.
        EXPECT_EQ(posted.text(), QString()) << body.toStdString();
    }

    // Bob may not delete Alice's message: the denial is a 500 and a Critical line.
    const qint64 alicesMessage
        = m_server->createTextMessage(m_alice, TextRoutesRoomId, QStringLiteral("mine"));
    m_server->finishTurn();
    {
        // Captures the log for this one request only; the block ends the capture before later
        // requests write their own lines.
        test_support::LogCapture log;
        answer = bob->deleteResource(QStringLiteral("/api/v1/messages/%1").arg(alicesMessage));
        EXPECT_EQ(answer.status, 500) << textRoutesDescribe(answer);
        EXPECT_EQ(answer.json.value(QStringLiteral("errorText")).toString(),
            QStringLiteral("Cannot create RequestHandler for DeleteTextMessageRequest"));
        const auto denials = log.linesContaining(QStringLiteral("Permission denied for"));
        ASSERT_EQ(denials.size(), 1);
        EXPECT_EQ(denials.first().type, QtCriticalMsg);
        EXPECT_TRUE(denials.first().text.contains(QStringLiteral("DeleteTextMessageRequest")));
        EXPECT_TRUE(
            denials.first().text.contains(QStringLiteral("Requester is not the owner of this text message")));
    }
    // The refused request must leave the message in place.
    EXPECT_FALSE(textMessage(alicesMessage).isNull());

    // A comment on a message that does not exist: 404, decided before its body is read.
    answer = alice->post(QStringLiteral("/api/v1/messages/987654/comments"), R"({"content": "lost"})");
    EXPECT_EQ(answer.status, 404) << textRoutesDescribe(answer);
    EXPECT_EQ(answer.json.value(QStringLiteral("errorText")).toString(), QStringLiteral("Message not found"));

    // Carol is no member of the room: she may neither read nor post there.
    auto carol = callerOf(m_carol, QStringLiteral("carol"), GetParam());
    answer = carol->get(QStringLiteral("/api/v1/rooms/10/messages"));
    // Reading is refused like Bob's delete, with 500, whereas her post below gets a 404.
    EXPECT_EQ(answer.status, 500) << textRoutesDescribe(answer);
    // The room does not exist for her.
    answer = carol->post(QStringLiteral("/api/v1/rooms/10/messages"), R"({"content": "intruder"})");
    EXPECT_EQ(answer.status, 404) << textRoutesDescribe(answer);
    EXPECT_EQ(answer.json.value(QStringLiteral("errorText")).toString(), QStringLiteral("Room not found"));
    // The status alone would not show that nothing was stored, so the room's last message is
    // checked as well.
    EXPECT_NE(messages->lastTopLevelTextMessageByRoomId(TextRoutesRoomId).text(), QStringLiteral("intruder"));
}

// Whether a caller may post to a room is one membership lookup, however many members the room
// has: with the cache cleared, neither the member's post nor the stranger's refusal reads the
// list of a room of thousands.
TEST_P(TextMessageRouteErrorsTest, PostingToARoomOfThousandsDoesNotListItsMembers)
{
    constexpr int ExtraMembers = 3000;
    sqlite3 *database = m_server->database()->handle();
    // Accounts 100000 and on, members of the room, straight into the tables.
    const auto insertRows = [&](const char *sql, const QByteArray &properties) {
        // Stays null if the statement cannot be prepared, and finalizing null does nothing, so the
        // cleanup below needs no condition.
        sqlite3_stmt *insert = nullptr;
        bool isStored = sqlite3_prepare_v2(database, sql, -1, &insert, nullptr) == SQLITE_OK;
        // Parameter 1 is the row count and parameter 2 the properties blob, so both statements
        // must keep their question marks in that order.
        isStored = isStored && sqlite3_bind_int(insert, 1, ExtraMembers) == SQLITE_OK
            && sqlite3_bind_blob(insert, 2, properties.constData(), int(properties.size()), SQLITE_TRANSIENT)
                == SQLITE_OK;
        // A single step runs the entire INSERT with its SELECT and ends in SQLITE_DONE.
        isStored = isStored && sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_finalize(insert);
        return isStored;
    };
    // The recursion starts at 100000 and adds rows while i is below 100000 + 3000 - 1 = 102999, so
    // the ids run from 100000 to 102999: 3000 accounts.
    ASSERT_TRUE(insertRows("INSERT INTO USER (USER_ID, USER_NAME, PASSWORD_HASH, ACCOUNT_STATUS, IS_ADMIN, "
                           "PROPERTIES, CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS) WITH RECURSIVE n(i) AS "
                           "(SELECT 100000 UNION ALL SELECT i + 1 FROM n WHERE i < 100000 + ? - 1) "
                           "SELECT i, 'member' || i, '', 0, 0, ?, 1, 1 FROM n",
        UserProperties().toByteArray()))
        << sqlite3_errmsg(database);
    // Covers the same id range, so each new account gets one membership in room 10.
    ASSERT_TRUE(insertRows("INSERT INTO USER_TO_ROOM_RELATION (USER_ID, ROOM_ID, PROPERTIES) WITH RECURSIVE "
                           "n(i) AS (SELECT 100000 UNION ALL SELECT i + 1 FROM n WHERE i < 100000 + ? - 1) "
                           "SELECT i, 10, ? FROM n",
        UserToRoomRelationProperties().toByteArray()))
        << sqlite3_errmsg(database);
    // Both callers are made before the trace starts, so what their setup reads is not counted.
    auto alice = callerOf(m_alice, QStringLiteral("alice"), GetParam());
    auto carol = callerOf(m_carol, QStringLiteral("carol"), GetParam());

    // The rows handed out by listings of a room's memberships.
    struct ListingRows
    {
        // SQLite calls this for each row a statement yields, with the context given at
        // registration and the statement as the third argument.
        static int count(unsigned, void *context, void *statement, void *)
        {
            // sqlite3_sql returns the text with its placeholders, so the prefix matches whatever
            // room is bound. It must equal the listing's SQL to the letter, or the rows go
            // uncounted.
            if (QByteArray(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)))
                    .startsWith("SELECT * FROM USER_TO_ROOM_RELATION WHERE ROOM_ID = ?"))
                ++*static_cast<int *>(context);
            return 0;
        }
    };
    int rows = 0;
    // A membership still in the cache would be answered without touching SQLite, and the count
    // would prove nothing.
    m_server->engine()->clearStorageCache();
    sqlite3_trace_v2(database, SQLITE_TRACE_ROW, &ListingRows::count, &rows);
    const RestAnswer posted
        = alice->post(QStringLiteral("/api/v1/rooms/10/messages"), R"({"content": "many"})");
    const RestAnswer refused
        = carol->post(QStringLiteral("/api/v1/rooms/10/messages"), R"({"content": "no"})");
    // Ends the trace before the engine is queried again below and while the counter it points to
    // still exists.
    sqlite3_trace_v2(database, 0, nullptr, nullptr);

    EXPECT_EQ(posted.status, 200) << textRoutesDescribe(posted);
    EXPECT_EQ(refused.status, 404) << textRoutesDescribe(refused);
    EXPECT_EQ(refused.json.value(QStringLiteral("errorText")).toString(), QStringLiteral("Room not found"));
    // "many" is still the last message, so Carol's refused post stored nothing.
    EXPECT_EQ(
        m_server->engine()->textMessageEngine()->lastTopLevelTextMessageByRoomId(TextRoutesRoomId).text(),
        QStringLiteral("many"));
    // One full listing would yield 3002 rows, the added members plus Alice and Bob; the bound
    // leaves room for small lookups whose SQL starts the same way.
    EXPECT_LT(rows, ExtraMembers) << "a post listed the members of the room";
}

// The alias gives these tests a suite name of their own, so they need their own instantiation and
// run with the login cookie only.
INSTANTIATE_TEST_SUITE_P(Cookie, TextMessageRouteErrorsTest, ::testing::Values(RestCredentials::LoginCookie));

} // namespace
