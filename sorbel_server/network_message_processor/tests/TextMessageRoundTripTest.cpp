/*
 * Checks in which order a newly created message reaches its sender, and that the other room member
 * is told of the same message. Two clients are bound to sessions of users 1 and 2, and what their
 * logins brought is cleared away. The sender then asks for the message, both clients sync, and
 * their received lists are searched.
 */
#include "support/FrameTestClient.h"
#include "support/ProcessorTestServer.h"
#include "test_support/TemporaryFolder.h"
#include "text_message/create/CreateTextMessageRequest.h"
#include "text_message/create/CreateTextMessageResponse.h"
#include "text_message/create/TextMessageCreatedEvent.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace csp = client_server_protocol;
using csp::NetworkMessageType;

// A message sent by a frame client over TLS on loopback: users 1 and 2 share room 10.
TEST(TextMessageRoundTripTest, SenderSeesTheEventBeforeItsAnswerAndTheOtherMemberSeesTheEvent)
{
    test_support::TemporaryFolder folder;
    processor_test::ProcessorTestServer server(folder.path());
    server.createUser(1);
    server.createUser(2);
    server.createRoom(10, {1, 2});
    server.finishTurn();
    processor_test::FrameTestClient sender(&server);
    sender.bindTo(server.createSession(1));
    processor_test::FrameTestClient member(&server);
    member.bindTo(server.createSession(2));
    // Syncing comes before clearing: login traffic that arrived later would land among the
    // messages examined below.
    sender.sync();
    member.sync();
    sender.clearReceived();
    member.clearReceived();

    sender.send(csp::CreateTextMessageRequest(77, 10, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
        QStringLiteral("hello"), QByteArray()));
    sender.sync();
    member.sync();

    // A position of -1 means not found. The first created event is kept, and its index is compared
    // with the answer's, since the list is in order of arrival.
    qsizetype eventAt = -1;
    qsizetype responseAt = -1;
    qint64 createdId = -1;
    for (qsizetype i = 0; i < sender.received().size(); ++i) {
        const auto &message = sender.received().at(i);
        if (message->type() == NetworkMessageType::TextMessageCreatedEvent && eventAt < 0)
            eventAt = i;
        if (message->type() == NetworkMessageType::CreateTextMessageResponse) {
            responseAt = i;
            const auto *response = static_cast<const csp::CreateTextMessageResponse *>(message.data());
            EXPECT_EQ(response->requestId(), 77);
            EXPECT_FALSE(response->error().isError());
            createdId = response->createdTextMessageId();
        }
    }
    ASSERT_GE(eventAt, 0);
    ASSERT_GE(responseAt, 0);
    EXPECT_LT(eventAt, responseAt);
    EXPECT_GT(createdId, 0);

    // Exactly one event, carrying the id that the sender's answer named.
    const auto events = member.receivedOf(NetworkMessageType::TextMessageCreatedEvent);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(static_cast<const csp::TextMessageCreatedEvent *>(events.first().data())
                  ->textMessage()
                  .textMessageId(),
        createdId);
}

} // namespace
