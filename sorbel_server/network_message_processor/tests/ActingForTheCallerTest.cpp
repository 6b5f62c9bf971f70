// Requests act only in the caller's name, over frame clients on the real engine: files go into
// another member's message only by a moderator, and a new message keeps only the caller's own
// reaction.

#include "AttachmentEngine.h"
#include "AttachmentSet.h"
#include "Engine.h"
#include "Room.h"
#include "RoomEngine.h"
#include "ServerErrorEvent.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "TextMessageProperties.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationSet.h"
#include "attachment/create/CreateAttachmentRequest.h"
#include "attachment/create/CreateAttachmentResponse.h"
#include "support/FrameTestClient.h"
#include "support/ProcessorTestServer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "text_message/create/CreateTextMessageRequest.h"
#include "text_message/create/CreateTextMessageResponse.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace acting_for_the_caller_test {

namespace csp = client_server_protocol;
using csp::NetworkMessageType;

// Room 10: members 1 and 2, moderator 3.
class ActingForTheCallerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const qint64 userId : {1, 2, 3})
            m_server.createUser(userId);
        UserToRoomRelationSet members;
        members.insert(UserToRoomRelation(1, RoomId, {}));
        members.insert(UserToRoomRelation(2, RoomId, {}));
        // The moderator flag is the only difference between user 3's relation and those of users 1
        // and 2, so a different outcome for user 3 comes from that flag.
        UserToRoomRelationProperties moderator;
        moderator.m_isModerator = true;
        members.insert(UserToRoomRelation(3, RoomId, moderator));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        m_server.engine()->roomEngine()->createRoom(
            Room(RoomId, RoomType::Public, QStringLiteral("room"), RoomProperties(), now, now), members);
        m_server.finishTurn();
    }

    // A message stored with the given creation time.
    qint64 putMessage(qint64 userId, const QString &text, qint64 createdUtcMillis)
    {
        // Writes through the engine instead of sending a request, so a test can choose any author
        // and creation time without a client for that user.
        TextMessageEngine *engine = m_server.engine()->textMessageEngine();
        const qint64 id = engine->nextTextMessageId();
        engine->createTextMessage(TextMessage(id, userId, RoomId, 0, TextMessageType::Regular,
            TextMarkupType::TextPlain, text, TextMessageProperties(), createdUtcMillis, createdUtcMillis));
        m_server.finishTurn();
        return id;
    }

    // Sends the message and waits for the first answer of the given type; other types received
    // meanwhile do not end the wait. Returns null when none comes before the ceiling, so callers
    // must check the result before they dereference it.
    QSharedPointer<csp::NetworkMessage> request(processor_test::FrameTestClient &client,
        const csp::NetworkMessage &message, NetworkMessageType answerType)
    {
        // Without this, an answer left from an earlier case would end the wait at once and be
        // taken for this one's.
        client.clearReceived();
        client.send(message);
        // Only a failing wait lasts the ceiling.
        test_support::runEventLoopUntil([&] { return !client.receivedOf(answerType).isEmpty(); }, 300000);
        const auto answers = client.receivedOf(answerType);
        return answers.isEmpty() ? nullptr : answers.first();
    }

    static constexpr qint64 RoomId = 10;
    test_support::TemporaryFolder m_folder;
    // Declared after m_folder because it is built from the folder's path; members are destroyed in
    // reverse order, so the server is gone before its folder is.
    processor_test::ProcessorTestServer m_server {m_folder.path()};
};

TEST_F(ActingForTheCallerTest, FilesGoIntoAnotherMembersMessageOnlyByAModerator)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // 3600000 ms is 60 * 60 * 1000, one hour.
    const qint64 anHourAgo = now - 3600000;
    const qint64 peerNew = putMessage(2, QStringLiteral("new"), now);
    const qint64 peerOld = putMessage(2, QStringLiteral("old"), anHourAgo);
    const qint64 peerFilesOnly = putMessage(2, QString(), anHourAgo);
    const qint64 ownNew = putMessage(1, QStringLiteral("mine"), now);
    processor_test::FrameTestClient member(&m_server);
    member.bindTo(m_server.createSession(1));
    processor_test::FrameTestClient moderator(&m_server);
    moderator.bindTo(m_server.createSession(3));

    struct Case
    {
        const char *name;
        processor_test::FrameTestClient *client;
        qint64 textMessageId;
        bool isGranted;
    };
    // The three denied cases vary the age and the text of the peer's message, so neither may open
    // it to a plain member. The last case uses the same message as the second, peerOld, with only
    // the caller changed: what user 1 is refused, user 3 is granted.
    const Case cases[] = {
        {"member, peer's new message", &member, peerNew, false},
        {"member, peer's old message", &member, peerOld, false},
        {"member, peer's message without text", &member, peerFilesOnly, false},
        {"member, own new message", &member, ownNew, true},
        {"moderator, peer's old message", &moderator, peerOld, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Read afresh for each case, so the checks below compare a difference and do not depend on
        // what earlier cases added.
        const AttachmentSet before
            = m_server.engine()->attachmentEngine()->attachmentsByTextMessageId(c.textMessageId);
        // The request has no error reply: a denial comes as a server error event.
        const auto answer = request(*c.client,
            csp::CreateAttachmentRequest(5, RoomId, c.textMessageId, QStringLiteral("f.txt"), 3),
            c.isGranted ? NetworkMessageType::CreateAttachmentResponse
                        : NetworkMessageType::ServerErrorEvent);
        // Waiting for the expected type makes a wrong outcome show here: if a denied case were
        // granted, no error event would come and the answer would be null.
        ASSERT_NE(answer, nullptr);
        m_server.finishTurn();
        const AttachmentSet after
            = m_server.engine()->attachmentEngine()->attachmentsByTextMessageId(c.textMessageId);
        if (c.isGranted) {
            // The cast relies on request returning only an answer of the type asked for, which
            // isGranted chose above.
            EXPECT_FALSE(static_cast<const csp::CreateAttachmentResponse &>(*answer).attachment().isNull());
            EXPECT_EQ(after.size(), before.size() + 1);
        } else {
            EXPECT_EQ(static_cast<const csp::ServerErrorEvent &>(*answer).explanation(),
                QStringLiteral("Requester is not the owner of this text message"));
            // The client's list was last cleared when this request was sent, so this also rules
            // out a success answer that arrived beside the error.
            EXPECT_TRUE(c.client->receivedOf(NetworkMessageType::CreateAttachmentResponse).isEmpty());
            // An error alone would not prove the denial; the engine must also hold no new
            // attachment for the message.
            EXPECT_EQ(after.size(), before.size());
        }
    }
}

TEST_F(ActingForTheCallerTest, ANewMessageKeepsOnlyTheCallersOwnReaction)
{
    processor_test::FrameTestClient member(&m_server);
    member.bindTo(m_server.createSession(1));
    struct Case
    {
        const char *name;
        // What the request carries, as pairs of user id and reaction text, and below it what the
        // engine should hold afterwards.
        QList<std::pair<qint64, QString>> reactions;
        QList<std::pair<qint64, QString>> stored;
    };
    const QString thumbs = QStringLiteral("\U0001F44D");
    const QString party = QStringLiteral("\U0001F389");
    // The caller is user 1. The first case has no reaction of user 1, so nothing may remain; in
    // the second, the entries of 2 and 3 go and {1, party} stays. The caller's text differs from
    // the others', so keeping a wrong user's reaction under the caller's id would show.
    const Case cases[] = {
        {"others only", {{2, thumbs}, {3, party}}, {}},
        {"others and own", {{2, thumbs}, {1, party}, {3, thumbs}}, {{1, party}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextMessageProperties properties;
        for (const auto &[userId, text] : c.reactions)
            properties.m_textMessageUserReactions.setUserReaction(userId, text);
        const auto answer = request(member,
            csp::CreateTextMessageRequest(6, RoomId, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
                QStringLiteral("hello"), properties.toByteArray()),
            NetworkMessageType::CreateTextMessageResponse);
        ASSERT_NE(answer, nullptr);
        const qint64 id = static_cast<const csp::CreateTextMessageResponse &>(*answer).createdTextMessageId();
        // The id is used to read the message back, so the test stops here if the answer names no
        // created message.
        ASSERT_GT(id, 0);
        m_server.finishTurn();
        QList<std::pair<qint64, QString>> stored;
        // Read from the engine and not from the answer, since the claim is about what was stored.
        const TextMessage message = m_server.engine()->textMessageEngine()->textMessageByTextMessageId(id);
        // Reactions come back in groups; they are flattened into pairs to compare with the
        // expected list. No case expects more than one pair, so the order of the groups cannot
        // affect the result.
        for (const auto &group : message.properties().m_textMessageUserReactions.reactionGroups()) {
            for (const TextMessageUserReaction &reaction : group)
                stored.append({reaction.userId(), reaction.reactionUnicodeText()});
        }
        EXPECT_EQ(stored, c.stored);
    }
}

} // namespace acting_for_the_caller_test
