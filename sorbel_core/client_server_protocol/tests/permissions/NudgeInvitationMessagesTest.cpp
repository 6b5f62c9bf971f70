// Nudges and invitations.

#include "MessageDecodeCases.h"

#include "invitations/AcceptInviteRequest.h"
#include "invitations/DeclineInviteRequest.h"
#include "invitations/InviteAcceptedEvent.h"
#include "invitations/InviteDeclinedEvent.h"
#include "invitations/InviteReceivedEvent.h"
#include "invitations/SendInviteRequest.h"
#include "nudge/NudgeEvent.h"
#include "nudge/SendNudgeRequest.h"

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace nudge_invitation_messages_test {

using namespace client_server_protocol;
using namespace message_cases;

// Shows that the user ids act as a set, that an empty list is valid, and that surplus elements are
// ignored while a missing or wrongly typed one makes the message null.
TEST(NudgeInvitationMessagesTest, Nudges)
{
    // The ids 9, 4, 9 come back as 4, 9: the duplicate is gone and the order is ascending, both in
    // the print form and in the list written. A request without users is not null and prints empty
    // braces.
    checkDecodeCases({
        {.name = "users 9, 4, 9",
            .decode = fromArgsOf<SendNudgeRequest>,
            .args = Args().int32(2).int64(5).int64List({9, 4, 9}),
            .text = "SendNudgeRequest[requestId()=2, m_roomId=5, m_userIds={4,9}]",
            .writtenArgs = Args().int32(2).int64(5).int64List({4, 9}),
            .check =
                [](const NetworkMessage &message) {
                    // Compares the ids as a list, so their order and the absence of the duplicate
                    // are both checked.
                    EXPECT_EQ(static_cast<const SendNudgeRequest &>(message).userIds().values(),
                        QList<qint64>({4, 9}));
                }},
        {.name = "no users",
            .decode = fromArgsOf<SendNudgeRequest>,
            .args = Args().int32(2).int64(5).int64List({}),
            .text = "SendNudgeRequest[requestId()=2, m_roomId=5, m_userIds={}]"},
        {.name = "users as an Int64",
            .decode = fromArgsOf<SendNudgeRequest>,
            .args = Args().int32(2).int64(5).int64(9),
            .isNull = true,
            .text = "SendNudgeRequest[Null]",
            .logLines = {WrongArgs},
            .check =
                [](const NetworkMessage &message) {
                    const auto &request = static_cast<const SendNudgeRequest &>(message);
                    // The room id 5 in the arguments was readable, yet the null request reports 0.
                    // A failed decode keeps none of the values read before the wrong element.
                    EXPECT_EQ(request.roomId(), 0);
                    EXPECT_TRUE(request.userIds().isEmpty());
                }},
        {.name = "nudged",
            .decode = fromArgsOf<SendNudgeResponse>,
            .args = Args().int32(2).byteArray(""),
            .text = "SendNudgeResponse[m_requestId=2, m_error=ResponseError[m_errorCode=0, m_errorText=]]"},
        {.name = "event with a third element",
            .decode = fromArgsOf<NudgeEvent>,
            .args = Args().int64(5).int64(8).int64(1),
            .text = "NudgeEvent[m_roomId=5, m_senderUserId=8]",
            .writtenArgs = Args().int64(5).int64(8)},
        {.name = "event without its sender",
            .decode = fromArgsOf<NudgeEvent>,
            .args = Args().int64(5),
            .isNull = true,
            .text = "NudgeEvent[Null]",
            .logLines = {WrongArgs}},
    });
}

// The six invitation classes share two shapes; the type alone says whether the user id names
// the user who invited or the invited one.
TEST(NudgeInvitationMessagesTest, Invitations)
{
    const struct
    {
        std::unique_ptr<NetworkMessage> (*decode)(const ArgList &);
        QString name;
        // The label of the user id in the print form. It names the recipient for the sending
        // request and for the accepted and declined events, and the sender for the other three
        // classes.
        QString userLabel;
        // Chooses between the two shapes: requests start with an Int32 request id, events go
        // straight to the room id.
        bool isRequest;
    } classes[] = {
        {fromArgsOf<SendInviteRequest>, "SendInviteRequest", "m_recipientUserId", true},
        {fromArgsOf<AcceptInviteRequest>, "AcceptInviteRequest", "m_senderUserId", true},
        {fromArgsOf<DeclineInviteRequest>, "DeclineInviteRequest", "m_senderUserId", true},
        {fromArgsOf<InviteReceivedEvent>, "InviteReceivedEvent", "m_senderUserId", false},
        {fromArgsOf<InviteAcceptedEvent>, "InviteAcceptedEvent", "m_recipientUserId", false},
        {fromArgsOf<InviteDeclinedEvent>, "InviteDeclinedEvent", "m_recipientUserId", false},
    };
    for (const auto &invitation : classes) {
        // The ids all differ, so a class that mixed up two of them would print the wrong text: 3,
        // 5, 8 for a request and 5, 8 for an event.
        const Args valid
            = invitation.isRequest ? Args().int32(3).int64(5).int64(8) : Args().int64(5).int64(8);
        // Only requests print a request id. The opening bracket is part of the prefix, so the
        // cases below add just the room, the user and the closing bracket.
        const QString prefix = invitation.name + (invitation.isRequest ? "[requestId()=3, " : "[");
        // The surplus string goes onto a copy, because valid is also the list expected to be
        // written back. The last case drops the final user id, which leaves a request with two
        // elements and an event with one, and both must decode to null. Each case name starts with
        // the class name, so the six rounds can be told apart.
        checkDecodeCases({
            {.name = invitation.name,
                .decode = invitation.decode,
                .args = valid,
                .text = prefix + "m_roomId=5, " + invitation.userLabel + "=8]"},
            {.name = invitation.name + " with one more element",
                .decode = invitation.decode,
                .args = Args(valid).string("later"),
                .text = prefix + "m_roomId=5, " + invitation.userLabel + "=8]",
                .writtenArgs = valid},
            {.name = invitation.name + " without its user",
                .decode = invitation.decode,
                .args = invitation.isRequest ? Args().int32(3).int64(5) : Args().int64(5),
                .isNull = true,
                .text = invitation.name + "[Null]",
                .logLines = {WrongArgs}},
        });
    }

    // The loop only sees the print form, so the accessors are checked here on messages built
    // directly. The constructors take the ids in the order they are written: request id where
    // there is one, then room, then user.
    const AcceptInviteRequest accept(3, 5, 8);
    EXPECT_EQ(accept.roomId(), 5);
    EXPECT_EQ(accept.senderUserId(), 8);
    EXPECT_EQ(SendInviteRequest(3, 5, 9).recipientUserId(), 9);
    EXPECT_EQ(InviteReceivedEvent(5, 8).senderUserId(), 8);
    EXPECT_EQ(InviteDeclinedEvent(5, 9).recipientUserId(), 9);
    // An error that is set travels as the bytes of its ResponseError inside the second element, in
    // the place where a response without an error carries an empty ByteArray.
    EXPECT_EQ(DeclineInviteResponse(3, ResponseError(QStringLiteral("no"))).toArgs(),
        Args().int32(3).byteArray(ResponseError(QStringLiteral("no")).toByteArray()).list());
}

} // namespace nudge_invitation_messages_test
