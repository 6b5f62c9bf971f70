/*
 * Posts comments through the REST route against a test server and then looks into the engine's
 * message store to see what was kept. The refused post and the accepted one use the same caller,
 * so only the parent id differs in kind.
 */
#include "RestRoutesTestServer.h"

#include "Engine.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using rest_routes_test::RestAnswer;
using rest_routes_test::RestCaller;
using rest_routes_test::RestCredentials;
using rest_routes_test::RestRoutesTestServer;

// A comment may only go under a message that is already stored: naming the id that the comment
// itself is about to get is refused, nothing is stored, and the server goes on answering.
TEST(CommentParentRouteTest, ACommentUnderItsOwnIdIsRefused)
{
    test_support::TemporaryFolder folder;
    RestRoutesTestServer server(folder.path());
    const qint64 alice = server.createUser(QStringLiteral("alice"), QStringLiteral("alice-secret"));
    server.createPublicRoom(10, {alice});
    const qint64 k = server.createTextMessage(alice, 10, QStringLiteral("K"));
    server.finishTurn();
    RestCaller caller(&server, RestCredentials::WebApiToken, alice, QStringLiteral("alice"),
        QStringLiteral("alice-secret"), folder.path());
    ASSERT_TRUE(caller.isReady());

    TextMessageEngine *messages = server.engine()->textMessageEngine();
    // Worked out right before the post: a message stored in between would take an id, and the path
    // would no longer name the comment's own.
    const qint64 nextId = messages->nextTextMessageId() + 1;
    RestAnswer answer = caller.post(QStringLiteral("/api/v1/messages/%1/comments").arg(nextId),
        R"({"content": "my own parent"})");
    EXPECT_NE(answer.status, 200) << answer.body.toStdString();
    EXPECT_TRUE(messages->textMessageByTextMessageId(nextId).isNull());
    // A delete on the same id must fail too, which also shows that the server still answers after
    // the refusal.
    answer = caller.deleteResource(QStringLiteral("/api/v1/messages/%1").arg(nextId));
    EXPECT_NE(answer.status, 200);

    answer = caller.post(QStringLiteral("/api/v1/messages/%1/comments").arg(k), R"({"content": "fine"})");
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString() << answer.trace.toStdString();
    // The accepted comment is the newest message in room 10, so the room's last message is the one
    // to inspect.
    const TextMessage last = messages->lastTextMessageByRoomId(10);
    EXPECT_EQ(last.parentTextMessageId(), k);
    EXPECT_EQ(last.text(), QStringLiteral("fine"));
}

} // namespace
