/*
 * Checks which connected users receive which network messages when data is changed through the
 * engine. The fixture builds users, rooms and sessions and then one message with an attachment,
 * which the tests change. Each test sets a mark on the test bed, makes its changes, runs the event
 * loop and then looks at what arrived since that mark. Without the mark, messages caused by the
 * preparation would be counted too.
 */
#include "AttachmentEngine.h"
#include "AttachmentUploadTaskEngine.h"
#include "Engine.h"
#include "EngineEventTestSupport.h"
#include "RoomEngine.h"
#include "RoomPictureEngine.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "UserToRoomRelationEngine.h"
#include "UserToRoomRelationSet.h"
#include "room_picture/RoomPictureChangedEvent.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "user_picture/UserPictureChangedEvent.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <functional>

namespace {

using client_server_protocol::NetworkMessageType;

// Every change kind through the real engine, each reaching exactly the users its table row
// names, one message per session, and no other event of the family anywhere.
//
// Users: 1 administrator; 2 and 3 in room 10; 3 and 4 in room 20; 5 in no room. One desktop
// session with a connected client each.
class EngineEventBroadcastTest : public ::testing::Test
{
protected:
    // The order matters: rooms refer to users, the message needs its author and room, and the
    // attachment needs the message's id. GoogleTest makes a new fixture for each test, so changes
    // made in one test don't reach the next.
    void SetUp() override
    {
        m_bed = std::make_unique<engine_event_test::EventTestBed>();
        user_session_test::SessionTestServer *server = m_bed->server();
        server->createUser(1, true);
        for (qint64 userId = 2; userId <= 5; ++userId)
            server->createUser(userId);
        server->createRoom(10, {2, 3});
        server->createRoom(20, {3, 4});
        for (qint64 userId = 1; userId <= 5; ++userId)
            m_bed->connectUser(userId);
        m_textMessageId = engine()->textMessageEngine()->createTextMessage(
            2, 10, 0, TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("hello"), {});
        m_attachmentId = engine()
                             ->attachmentEngine()
                             ->createAttachment(m_textMessageId, QStringLiteral("a.txt"), 3)
                             .attachmentId();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // unusable attachment id.
        ASSERT_GT(m_attachmentId, 0);
    }

    Engine *engine() const { return m_bed->engine(); }

    // Read when a change runs, not when the table is built. The history row adds 1000 ms to it, so
    // the range also covers messages created just before.
    static qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

    static const QList<NetworkMessageType> &watchedTypes()
    {
        // Every type listed here is checked after each change, also those expected to stay silent.
        // A type left out would go unnoticed if it were sent by mistake.
        static const QList<NetworkMessageType> types = {NetworkMessageType::DataSyncRequiredEvent,
            NetworkMessageType::UserPictureChangedEvent, NetworkMessageType::RoomPictureChangedEvent,
            NetworkMessageType::TextMessageCreatedEvent, NetworkMessageType::TextMessageChangedEvent,
            NetworkMessageType::TextMessageDeletedEvent, NetworkMessageType::AttachmentCreatedEvent,
            NetworkMessageType::AttachmentChangedEvent, NetworkMessageType::AttachmentDeletedEvent};
        return types;
    }

    std::unique_ptr<engine_event_test::EventTestBed> m_bed;
    qint64 m_textMessageId = 0;
    qint64 m_attachmentId = 0;
};

TEST_F(EngineEventBroadcastTest, EachKindReachesItsRecipients)
{
    // One row of the table. The change runs only when its turn comes, and a type that is in
    // neither type nor alongside is expected to reach nobody.
    struct Case
    {
        const char *name;
        std::function<void()> change;
        NetworkMessageType type;
        // Also gives the expected number of messages, because each user has a single session: {1,
        // 3, 4} means three messages.
        QSet<qint64> recipients;
        // Events of the changes that the engine makes along with it.
        QList<std::pair<NetworkMessageType, QSet<qint64>>> alongside = {};
    };
    // The create and update rows use it for the same pair, user 5 and room 20, with muted going
    // from false to true, so the update really changes something.
    const auto relation = [](qint64 userId, qint64 roomId, bool muted) {
        UserToRoomRelationProperties properties;
        properties.m_isNotificationsMuted = muted;
        return UserToRoomRelation(userId, roomId, properties);
    };
    // The rows run in order on one set of data, and later rows need earlier ones: pictures are set
    // before they are deleted, user 5 joins room 20 before leaving it, and room 30 and user 6 are
    // created before their deletion. Recipients follow from the rooms: a picture of user 4 is
    // expected at 4, at 3 who shares room 20, and at administrator 1.
    const std::vector<Case> cases = {
        {"user picture set",
            [this] { engine()->userPictureEngine()->createOrUpdateUserPicture(4, "jpeg", {}); },
            NetworkMessageType::UserPictureChangedEvent, {1, 3, 4}},
        {"user picture deleted", [this] { engine()->userPictureEngine()->deleteUserPictureByUserId(4); },
            NetworkMessageType::UserPictureChangedEvent, {1, 3, 4}},
        {"room updated",
            [this] {
                // Reads the stored room first and changes one field, so the update carries the
                // room's other values unchanged.
                Room room = engine()->roomEngine()->roomByRoomId(10);
                room.setRoomName(QStringLiteral("renamed"));
                engine()->roomEngine()->updateRoom(room);
            },
            NetworkMessageType::DataSyncRequiredEvent, {2, 3}},
        {"room picture set",
            [this] { engine()->roomPictureEngine()->createOrUpdateRoomPicture(10, "png", {}); },
            NetworkMessageType::RoomPictureChangedEvent, {2, 3}},
        {"room picture deleted", [this] { engine()->roomPictureEngine()->deleteRoomPictureByRoomId(10); },
            NetworkMessageType::RoomPictureChangedEvent, {2, 3}},
        {"membership created",
            [&] { engine()->userToRoomRelationEngine()->createUserToRoomRelation(relation(5, 20, false)); },
            NetworkMessageType::DataSyncRequiredEvent, {3, 4, 5}},
        {"membership updated",
            [&] { engine()->userToRoomRelationEngine()->updateUserToRoomRelation(relation(5, 20, true)); },
            NetworkMessageType::DataSyncRequiredEvent, {3, 4, 5}},
        {"membership deleted",
            [this] {
                // User 5 is still among the expected recipients, although the relation is gone
                // after this call.
                engine()->userToRoomRelationEngine()->deleteUserToRoomRelationByUserIdAndRoomId(5, 20);
            },
            NetworkMessageType::DataSyncRequiredEvent, {3, 4, 5}},
        {"text message created",
            [this] {
                engine()->textMessageEngine()->createTextMessage(
                    3, 10, 0, TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("hi"), {});
            },
            NetworkMessageType::TextMessageCreatedEvent, {2, 3}},
        {"text message updated",
            [this] {
                TextMessage message
                    = engine()->textMessageEngine()->textMessageByTextMessageId(m_textMessageId);
                message.setText(QStringLiteral("edited"));
                engine()->textMessageEngine()->updateTextMessage(message);
            },
            NetworkMessageType::TextMessageChangedEvent, {2, 3}},
        {"attachment created",
            [this] {
                // This second attachment stays on the message when the row below deletes
                // m_attachmentId. It is therefore what the deletion of the message takes along,
                // and the reason that row also expects AttachmentDeletedEvent.
                engine()->attachmentEngine()->createAttachment(m_textMessageId, QStringLiteral("b.txt"), 5);
            },
            NetworkMessageType::AttachmentCreatedEvent, {2, 3}},
        {"attachment updated",
            [this] {
                Attachment attachment
                    = engine()->attachmentEngine()->attachmentByAttachmentId(m_attachmentId);
                attachment.setFileName(QStringLiteral("c.txt"));
                engine()->attachmentEngine()->updateAttachment(attachment);
            },
            NetworkMessageType::AttachmentChangedEvent, {2, 3}},
        {"attachment deleted",
            [this] { engine()->attachmentEngine()->deleteAttachmentByAttachmentId(m_attachmentId); },
            NetworkMessageType::AttachmentDeletedEvent, {2, 3}},
        {"text message deleted",
            [this] { engine()->textMessageEngine()->deleteTextMessageByTextMessageId(m_textMessageId); },
            NetworkMessageType::TextMessageDeletedEvent, {2, 3},
            {{NetworkMessageType::AttachmentDeletedEvent, {2, 3}}}},
        {"chat history cleared",
            [this] { engine()->roomEngine()->clearChatHistory(10, TimeRange(0, now() + 1000)); },
            NetworkMessageType::DataSyncRequiredEvent, {2, 3}},
        {"room created",
            [this] {
                // No row gives room 30 a picture, yet its deletion is expected to send
                // RoomPictureChangedEvent to 4 and 5. The same holds for user 6, whose deletion
                // sends a picture event to the administrator.
                m_bed->server()->createRoom(30, {4, 5});
            },
            NetworkMessageType::DataSyncRequiredEvent, {4, 5}},
        {"user created", [this] { m_bed->server()->createUser(6); },
            NetworkMessageType::DataSyncRequiredEvent, {1}},
        {"user profile updated",
            [this] {
                // User 2 is only in room 10, so the change is expected at 2, at 3 from that room,
                // and at administrator 1. User 6 is in no room, which leaves just the
                // administrator for its rows.
                User user = engine()->userEngine()->userByUserId(2);
                UserProperties properties = user.properties();
                properties.m_firstName = QStringLiteral("Ann");
                user.setProperties(properties);
                engine()->userEngine()->updateUser(user);
            },
            NetworkMessageType::DataSyncRequiredEvent, {1, 2, 3}},
        {"room deleted", [this] { engine()->roomEngine()->deleteRoomByRoomId(30); },
            NetworkMessageType::DataSyncRequiredEvent, {4, 5},
            {{NetworkMessageType::RoomPictureChangedEvent, {4, 5}}}},
        {"user deleted", [this] { engine()->userEngine()->deleteUserByUserId(6); },
            NetworkMessageType::DataSyncRequiredEvent, {1},
            {{NetworkMessageType::UserPictureChangedEvent, {1}}}},
    };

    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Lets messages of the previous row arrive before the new mark, so they aren't counted for
        // this one.
        m_bed->settleAndMark();
        testCase.change();
        // Not fatal on a timeout, so the checks below still show what did arrive and the remaining
        // rows still run.
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [&] { return m_bed->recipientsSinceMark(testCase.type) == testCase.recipients; }, 30000));
        // The wait above ends as soon as the recipients match. This extra time gives surplus
        // messages, such as a duplicate or one of another type, a chance to arrive and fail the
        // checks.
        test_support::runEventLoopFor(300);
        for (const NetworkMessageType type : watchedTypes()) {
            SCOPED_TRACE(type.value());
            // Starts from the row's own type and lets alongside replace the value. For the deleted
            // text message, TextMessageDeletedEvent and AttachmentDeletedEvent both expect {2, 3},
            // and the other seven types expect the empty set.
            QSet<qint64> expected = type == testCase.type ? testCase.recipients : QSet<qint64>();
            for (const auto &[alongsideType, recipients] : testCase.alongside) {
                if (alongsideType == type)
                    expected = recipients;
            }
            EXPECT_EQ(m_bed->recipientsSinceMark(type), expected);
            // The set hides repeats: if user 3 got a picture event twice, the recipients would
            // still be {1, 3, 4}, but the count would be 4 instead of 3.
            EXPECT_EQ(m_bed->countSinceMark(type), expected.size());
        }
    }
}

TEST_F(EngineEventBroadcastTest, TasksLocalDataAndReadMarksSendNothing)
{
    m_bed->settleAndMark();
    engine()->attachmentUploadTaskEngine()->createAttachmentUploadTask(AttachmentUploadTask(
        m_attachmentId, QStringLiteral("/tmp/a.txt"), AttachmentUploadTaskState::Active));
    engine()->attachmentUploadTaskEngine()->deleteAttachmentUploadTaskByAttachmentId(m_attachmentId);
    // User 3 is a member of room 10 and didn't write the message, so this is an ordinary read by a
    // recipient.
    engine()->textMessageEngine()->markTextMessagesAsRead({m_textMessageId}, 3);
    // Silence gives no condition to wait for, so the loop runs for a fixed time before the counts
    // are compared with zero.
    test_support::runEventLoopFor(400);
    for (const NetworkMessageType type : watchedTypes())
        EXPECT_EQ(m_bed->countSinceMark(type), 0) << type.value();
}

TEST_F(EngineEventBroadcastTest, DeletedPicturesArriveAsEmptyPlaceholders)
{
    // Both pictures are set before the mark, so the events that carry real image data stay out of
    // the checks below.
    engine()->userPictureEngine()->createOrUpdateUserPicture(4, "jpeg", {});
    engine()->roomPictureEngine()->createOrUpdateRoomPicture(20, "png", {});
    m_bed->settleAndMark();
    engine()->userPictureEngine()->deleteUserPictureByUserId(4);
    engine()->roomPictureEngine()->deleteRoomPictureByRoomId(20);
    // Three user picture events are due, for 1, 3 and 4, and two room picture events, for members
    // 3 and 4 of room 20. Comparing with >= lets the wait end even if too many arrive; the exact
    // counts are checked afterwards.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return m_bed->countSinceMark(NetworkMessageType::UserPictureChangedEvent) >= 3
            && m_bed->countSinceMark(NetworkMessageType::RoomPictureChangedEvent) >= 2;
    })) << "user picture events: "
        << m_bed->countSinceMark(NetworkMessageType::UserPictureChangedEvent)
        << ", room picture events: " << m_bed->countSinceMark(NetworkMessageType::RoomPictureChangedEvent);
    // Exactly these: nothing more came behind them.
    m_bed->settle(0);
    EXPECT_EQ(m_bed->countSinceMark(NetworkMessageType::UserPictureChangedEvent), 3);
    EXPECT_EQ(m_bed->countSinceMark(NetworkMessageType::RoomPictureChangedEvent), 2);
    for (const auto &message : m_bed->allReceivedSinceMark(NetworkMessageType::UserPictureChangedEvent)) {
        // The cast relies on the list holding messages of the requested type only.
        const UserPicture &picture
            = static_cast<const client_server_protocol::UserPictureChangedEvent &>(*message).userPicture();
        // The placeholder isn't null: it still carries the user's id, which tells the receiver
        // whose picture is gone, while the image is empty and both times are 0.
        EXPECT_FALSE(picture.isNull());
        EXPECT_EQ(picture.userId(), 4);
        EXPECT_TRUE(picture.imageData().isEmpty());
        EXPECT_EQ(picture.createdUtcMillis(), 0);
        EXPECT_EQ(picture.lastModifiedUtcMillis(), 0);
    }
    for (const auto &message : m_bed->allReceivedSinceMark(NetworkMessageType::RoomPictureChangedEvent)) {
        const RoomPicture &picture
            = static_cast<const client_server_protocol::RoomPictureChangedEvent &>(*message).roomPicture();
        EXPECT_FALSE(picture.isNull());
        EXPECT_EQ(picture.roomId(), 20);
        EXPECT_TRUE(picture.imageData().isEmpty());
        EXPECT_EQ(picture.lastModifiedUtcMillis(), 0);
    }
}

} // namespace
