/*
 * Checks the engine events from three sides: the type and printed text of each class, the values
 * handed back by accessors, and the numbering and names of EngineEventType. A table of factories
 * builds one event per row and examines it through a base class pointer, so the toString override
 * of the concrete class is what runs. Further tests cover the sorting of id sets, the hiding of
 * passwords in nested option records and the log line for an unknown type value. The sample
 * helpers use fixed values, so no result depends on the clock or on another test.
 */
#include "AttachmentCreatedEngineEvent.h"
#include "AttachmentDeletedEngineEvent.h"
#include "AttachmentDownloadTaskCreatedEngineEvent.h"
#include "AttachmentDownloadTaskDeletedEngineEvent.h"
#include "AttachmentDownloadTaskUpdatedEngineEvent.h"
#include "AttachmentUpdatedEngineEvent.h"
#include "AttachmentUploadTaskCreatedEngineEvent.h"
#include "AttachmentUploadTaskDeletedEngineEvent.h"
#include "AttachmentUploadTaskUpdatedEngineEvent.h"
#include "ChatHistoryClearedEngineEvent.h"
#include "LocalDataItemCreatedEngineEvent.h"
#include "LocalDataItemDeletedEngineEvent.h"
#include "RoomCreatedEngineEvent.h"
#include "RoomDeletedEngineEvent.h"
#include "RoomPictureDeletedEngineEvent.h"
#include "RoomPictureUpdatedEngineEvent.h"
#include "RoomUpdatedEngineEvent.h"
#include "ServerPropertyChangedEngineEvent.h"
#include "TextMessageDeletedEngineEvent.h"
#include "TextMessagesCreatedEngineEvent.h"
#include "TextMessagesMarkedAsReadEngineEvent.h"
#include "TextMessagesUpdatedEngineEvent.h"
#include "UserCreatedEngineEvent.h"
#include "UserDeletedEngineEvent.h"
#include "UserPictureChangedEngineEvent.h"
#include "UserPictureDeletedEngineEvent.h"
#include "UserToRoomRelationCreatedEngineEvent.h"
#include "UserToRoomRelationDeletedEngineEvent.h"
#include "UserToRoomRelationUpdatedEngineEvent.h"
#include "UserUpdatedEngineEvent.h"

#include "prime/HostPort.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QMap>

#include <functional>
#include <memory>

namespace {

// Only the id and the name vary; the remaining fields are constants, so two calls with the same
// arguments describe the same account.
User sampleUser(qint64 userId, const QString &userName)
{
    return User(
        userId, userName, QStringLiteral("hash"), UserStatus::Active, false, UserProperties(), 100, 200);
}

// Samples differ in their id alone, which is enough to tell the one-message set from the
// two-message set in the table below.
TextMessage sampleTextMessage(qint64 textMessageId)
{
    return TextMessage(textMessageId, 3, 4, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
        QStringLiteral("hello"), TextMessageProperties(), 1000, 2000);
}

// The accessor test takes this sample and alters a copy of it to get an older version, so the last
// modified time set here must stay different from the 1 used there.
Attachment sampleAttachment(qint64 attachmentId)
{
    return Attachment(attachmentId, 5, 4, AttachmentState::Initial, QStringLiteral("a.txt"), 12, QByteArray(),
        AttachmentProperties(), 1000, 1000);
}

// One row of the table below. Rows are filled by position in braces, so reordering these fields
// means reordering every row.
struct PrintCase
{
    // Names the row in failure output; the rows pass string literals, so the pointer stays valid
    // for the whole run.
    const char *label;
    // Builds the event on demand, not while the table is filled. Returning a base pointer lets
    // rows of unrelated classes share one signature.
    std::function<std::unique_ptr<EngineEvent>()> make;
    // Compared with what the event reports, which catches a constructor that hands the wrong
    // enumerator to the base.
    EngineEventType type;
    // The complete text, compared for equality, so a renamed label, a changed separator or a new
    // printed member makes the row fail.
    QString expected;
};

// Every event class with sample members: its type and its exact print form.
TEST(EngineEventsTest, EveryClassHasItsTypeAndPrintForm)
{
    // The events that carry this set print just its size, which is why their expected text says 2
    // and mentions neither 11 nor 12.
    const FlatSet<qint64> twoAttachments {11, 12};
    // Given out of order on purpose of the check: the expected text lists 1,3,9, so the row passes
    // only if the set sorts its ids.
    const FlatSet<qint64> notify {9, 1, 3};
    const User user = sampleUser(7, QStringLiteral("ann"));
    // The expected text calls toString on this same set, so the rows check how the event nests the
    // text and not how a message set orders or prints its messages.
    const TextMessageSet messages(QList<TextMessage> {sampleTextMessage(2), sampleTextMessage(1)});
    const TextMessageSet oldMessages(QList<TextMessage> {sampleTextMessage(1)});
    const Attachment attachment = sampleAttachment(6);
    const AttachmentUploadTask uploadTask(6, QStringLiteral("/tmp/up"), AttachmentUploadTaskState::Active);
    // Differs from the task above in its state alone, so an update event that printed the old and
    // new task the wrong way round would not match.
    const AttachmentUploadTask pausedUploadTask(
        6, QStringLiteral("/tmp/up"), AttachmentUploadTaskState::Paused);
    const AttachmentDownloadTask downloadTask(
        6, QStringLiteral("/tmp/down"), AttachmentDownloadTaskState::Active);
    // Plays the same part for downloads: same attachment and path, different state, so old and new
    // stay distinguishable.
    const AttachmentDownloadTask completedDownloadTask(
        6, QStringLiteral("/tmp/down"), AttachmentDownloadTaskState::Completed);
    // Left non-const because its data is filled in by the next call. That must happen before the
    // table is built, since the expected texts are computed from the item at that moment while the
    // events are made later.
    LocalDataItem item(8, LocalDataItemDataType::TextMessagesReadTimestamps, QByteArray());
    item.setDataAsTextMessagesReadTimestamps(QMap<qint64, qint64> {{1, 500}, {2, 500}});
    // The length is passed explicitly, so the array holds exactly these two bytes without relying
    // on a terminator.
    const ServerProperty serverId = ServerProperty::fromServerId(QByteArray("\x01\x02", 2));

    // The factories marked [&] refer to the locals above and run in the loop below, inside the
    // same function, so those references stay valid. Classes without a printed form of their own
    // expect the bare name with empty brackets, as for UserUpdatedEngineEvent, even though they
    // carry data. There are 32 rows for 30 classes, because the deleted user and the created
    // messages each appear twice: once with empty sets, once with the other flag value.
    const QList<PrintCase> cases {
        {"user created", [] { return std::make_unique<UserCreatedEngineEvent>(7); },
            EngineEventType::UserCreatedEngineEvent, "UserCreatedEngineEvent[]"},
        {"user updated", [&] { return std::make_unique<UserUpdatedEngineEvent>(user, User()); },
            EngineEventType::UserUpdatedEngineEvent, "UserUpdatedEngineEvent[]"},
        {"user deleted", [&] { return std::make_unique<UserDeletedEngineEvent>(7, twoAttachments, notify); },
            EngineEventType::UserDeletedEngineEvent,
            "UserDeletedEngineEvent[m_userId=7, m_deletedAttachmentIds.size()=2, m_usersToNotify={1,3,9}]"},
        {"user deleted, nothing",
            [] { return std::make_unique<UserDeletedEngineEvent>(5, FlatSet<qint64>(), FlatSet<qint64>()); },
            EngineEventType::UserDeletedEngineEvent,
            "UserDeletedEngineEvent[m_userId=5, m_deletedAttachmentIds.size()=0, m_usersToNotify={}]"},
        {"user picture changed", [] { return std::make_unique<UserPictureChangedEngineEvent>(7); },
            EngineEventType::UserPictureChangedEngineEvent, "UserPictureChangedEngineEvent[m_userId=7]"},
        {"user picture deleted", [] { return std::make_unique<UserPictureDeletedEngineEvent>(7); },
            EngineEventType::UserPictureDeletedEngineEvent, "UserPictureDeletedEngineEvent[m_userId=7]"},
        {"room created", [] { return std::make_unique<RoomCreatedEngineEvent>(4); },
            EngineEventType::RoomCreatedEngineEvent, "RoomCreatedEngineEvent[m_roomId=4]"},
        {"room updated", [] { return std::make_unique<RoomUpdatedEngineEvent>(4); },
            EngineEventType::RoomUpdatedEngineEvent, "RoomUpdatedEngineEvent[m_roomId=4]"},
        {"room deleted", [&] { return std::make_unique<RoomDeletedEngineEvent>(4, twoAttachments, notify); },
            EngineEventType::RoomDeletedEngineEvent,
            "RoomDeletedEngineEvent[m_roomId=4, m_deletedAttachmentIds.size()=2, m_usersToNotify={1,3,9}]"},
        {"room picture updated", [] { return std::make_unique<RoomPictureUpdatedEngineEvent>(4); },
            EngineEventType::RoomPictureUpdatedEngineEvent, "RoomPictureUpdatedEngineEvent[m_roomId=4]"},
        {"room picture deleted", [] { return std::make_unique<RoomPictureDeletedEngineEvent>(4); },
            EngineEventType::RoomPictureDeletedEngineEvent, "RoomPictureDeletedEngineEvent[m_roomId=4]"},
        {"history cleared",
            [&] { return std::make_unique<ChatHistoryClearedEngineEvent>(4, FlatSet<qint64>(), notify); },
            EngineEventType::ChatHistoryClearedEngineEvent,
            "ChatHistoryClearedEngineEvent[m_roomId=4, m_deletedAttachmentIds.size()=0, "
            "m_usersToNotify={1,3,9}]"},
        {"membership created", [] { return std::make_unique<UserToRoomRelationCreatedEngineEvent>(3, 12); },
            EngineEventType::UserToRoomRelationCreatedEngineEvent,
            "UserToRoomRelationCreatedEngineEvent[m_userId=3, m_roomId=12]"},
        {"membership updated", [] { return std::make_unique<UserToRoomRelationUpdatedEngineEvent>(3, 12); },
            EngineEventType::UserToRoomRelationUpdatedEngineEvent,
            "UserToRoomRelationUpdatedEngineEvent[m_userId=3, m_roomId=12]"},
        {"membership deleted",
            [&] { return std::make_unique<UserToRoomRelationDeletedEngineEvent>(3, 12, notify); },
            EngineEventType::UserToRoomRelationDeletedEngineEvent,
            "UserToRoomRelationDeletedEngineEvent[m_userId=3, m_roomId=12, m_usersToNotify={1,3,9}]"},
        {"messages created in bulk",
            [&] { return std::make_unique<TextMessagesCreatedEngineEvent>(messages, false); },
            EngineEventType::TextMessagesCreatedEngineEvent,
            "TextMessagesCreatedEngineEvent[m_textMessages=" + messages.toString()
                + ", m_isNewlyCreated=false]"},
        {"message created",
            [&] { return std::make_unique<TextMessagesCreatedEngineEvent>(oldMessages, true); },
            EngineEventType::TextMessagesCreatedEngineEvent,
            "TextMessagesCreatedEngineEvent[m_textMessages=" + oldMessages.toString()
                + ", m_isNewlyCreated=true]"},
        {"messages updated",
            [&] { return std::make_unique<TextMessagesUpdatedEngineEvent>(messages, oldMessages); },
            EngineEventType::TextMessagesUpdatedEngineEvent,
            "TextMessagesUpdatedEngineEvent[m_textMessages=" + messages.toString()
                + ", m_oldTextMessages=" + oldMessages.toString() + "]"},
        {"message deleted",
            [] { return std::make_unique<TextMessageDeletedEngineEvent>(sampleTextMessage(1)); },
            EngineEventType::TextMessageDeletedEngineEvent, "TextMessageDeletedEngineEvent[]"},
        {"attachment created",
            [&] { return std::make_unique<AttachmentCreatedEngineEvent>(attachment, true); },
            EngineEventType::AttachmentCreatedEngineEvent, "AttachmentCreatedEngineEvent[]"},
        {"attachment updated",
            [&] { return std::make_unique<AttachmentUpdatedEngineEvent>(attachment, attachment); },
            EngineEventType::AttachmentUpdatedEngineEvent, "AttachmentUpdatedEngineEvent[]"},
        {"attachment deleted", [] { return std::make_unique<AttachmentDeletedEngineEvent>(6, 5); },
            EngineEventType::AttachmentDeletedEngineEvent, "AttachmentDeletedEngineEvent[]"},
        {"upload task created",
            [&] { return std::make_unique<AttachmentUploadTaskCreatedEngineEvent>(uploadTask, attachment); },
            EngineEventType::AttachmentUploadTaskCreatedEngineEvent,
            "AttachmentUploadTaskCreatedEngineEvent[m_attachmentUploadTask=" + uploadTask.toString()
                + ", m_attachment=" + attachment.toString() + "]"},
        {"upload task updated",
            [&] {
                // The new task goes first and the old one second; both have the same type, so only
                // the expected text would reveal a swap.
                return std::make_unique<AttachmentUploadTaskUpdatedEngineEvent>(pausedUploadTask, uploadTask);
            },
            EngineEventType::AttachmentUploadTaskUpdatedEngineEvent,
            "AttachmentUploadTaskUpdatedEngineEvent[m_attachmentUploadTask=" + pausedUploadTask.toString()
                + ", m_oldAttachmentUploadTask=" + uploadTask.toString() + "]"},
        {"upload task deleted",
            [&] { return std::make_unique<AttachmentUploadTaskDeletedEngineEvent>(uploadTask); },
            EngineEventType::AttachmentUploadTaskDeletedEngineEvent,
            "AttachmentUploadTaskDeletedEngineEvent[m_deletedAttachmentUploadTask=" + uploadTask.toString()
                + "]"},
        {"download task created",
            [&] {
                // Takes the attachment along with the task, and both appear in the expected text
                // in this order.
                return std::make_unique<AttachmentDownloadTaskCreatedEngineEvent>(downloadTask, attachment);
            },
            EngineEventType::AttachmentDownloadTaskCreatedEngineEvent,
            "AttachmentDownloadTaskCreatedEngineEvent[m_attachmentDownloadTask=" + downloadTask.toString()
                + ", m_attachment=" + attachment.toString() + "]"},
        {"download task updated",
            [&] {
                // Completed is the new state and active the old one, matching the order of the two
                // labels in the expected text.
                return std::make_unique<AttachmentDownloadTaskUpdatedEngineEvent>(
                    completedDownloadTask, downloadTask);
            },
            EngineEventType::AttachmentDownloadTaskUpdatedEngineEvent,
            "AttachmentDownloadTaskUpdatedEngineEvent[m_attachmentDownloadTask="
                + completedDownloadTask.toString()
                + ", m_oldAttachmentDownloadTask=" + downloadTask.toString() + "]"},
        {"download task deleted",
            [&] { return std::make_unique<AttachmentDownloadTaskDeletedEngineEvent>(downloadTask); },
            EngineEventType::AttachmentDownloadTaskDeletedEngineEvent,
            "AttachmentDownloadTaskDeletedEngineEvent[m_deletedAttachmentDownloadTask="
                + downloadTask.toString() + "]"},
        {"local data item created", [&] { return std::make_unique<LocalDataItemCreatedEngineEvent>(item); },
            EngineEventType::LocalDataItemCreatedEngineEvent,
            "LocalDataItemCreatedEngineEvent[m_localDataItem=" + item.toString() + "]"},
        {"local data item deleted", [&] { return std::make_unique<LocalDataItemDeletedEngineEvent>(item); },
            EngineEventType::LocalDataItemDeletedEngineEvent,
            "LocalDataItemDeletedEngineEvent[m_localDataItem=" + item.toString() + "]"},
        {"server property changed",
            [&] { return std::make_unique<ServerPropertyChangedEngineEvent>(serverId, ServerProperty()); },
            EngineEventType::ServerPropertyChangedEngineEvent,
            "ServerPropertyChangedEngineEvent[m_serverProperty=" + serverId.toString()
                + ", m_oldServerProperty=ServerProperty[Null]]"},
        {"marked as read", [] { return std::make_unique<TextMessagesMarkedAsReadEngineEvent>(3); },
            EngineEventType::TextMessagesMarkedAsReadEngineEvent, "TextMessagesMarkedAsReadEngineEvent[]"},
    };
    // Collects the distinct type numbers seen. Repeated classes collapse here, so 32 rows leave 30
    // entries.
    QSet<int> types;
    for (const PrintCase &printCase : cases) {
        // Adds the label to any failure in this pass; without it a failed comparison would not say
        // which row it came from.
        SCOPED_TRACE(printCase.label);
        // The event lives for one pass and is deleted through the base pointer, which requires a
        // virtual destructor in EngineEvent.
        const std::unique_ptr<EngineEvent> event = printCase.make();
        EXPECT_EQ(event->type(), printCase.type);
        EXPECT_EQ(event->toString(), printCase.expected);
        // Uses the type the event reports, not the expected one, so the count below reflects the
        // real constructors.
        types.insert(event->type().intValue());
    }
    // Thirty classes; 3, 9 and 29 have none.
    EXPECT_EQ(types.size(), 30);
    // The size alone would not show which numbers are absent. By the name list in the last test
    // they are UserPictureCreatedEngineEvent, RoomPictureCreatedEngineEvent and
    // LocalDataItemUpdatedEngineEvent.
    EXPECT_FALSE(types.contains(3) || types.contains(9) || types.contains(29));
}

// The members come back through their accessors as given, the id sets sorted.
TEST(EngineEventsTest, MembersAreKeptAsGiven)
{
    // Both sets are written unsorted, so the comparisons below also prove the ordering.
    const UserDeletedEngineEvent userDeleted(7, {12, 11}, {9, 1, 3});
    EXPECT_EQ(userDeleted.userId(), 7);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(userDeleted.deletedAttachmentIds().values(), (QList<qint64> {11, 12}));
    EXPECT_EQ(userDeleted.usersToNotify().values(), (QList<qint64> {1, 3, 9}));

    const Attachment attachment = sampleAttachment(6);
    // A copy with one changed field. If the two records were equal, an event returning the wrong
    // one from either accessor would still pass.
    Attachment older = attachment;
    older.setLastModifiedUtcMillis(1);
    const AttachmentUpdatedEngineEvent attachmentUpdated(attachment, older);
    EXPECT_EQ(attachmentUpdated.attachment(), attachment);
    EXPECT_EQ(attachmentUpdated.oldAttachment(), older);

    // Two plain ids of the same type; the distinct values 6 and 5 make an exchange visible.
    const AttachmentDeletedEngineEvent attachmentDeleted(6, 5);
    EXPECT_EQ(attachmentDeleted.attachmentId(), 6);
    EXPECT_EQ(attachmentDeleted.textMessageId(), 5);
    // An empty message set is accepted, and the flag is returned independently of the contents.
    EXPECT_FALSE(TextMessagesCreatedEngineEvent(TextMessageSet(), false).isNewlyCreated());
    EXPECT_EQ(TextMessagesMarkedAsReadEngineEvent(3).readerUserId(), 3);
}

// Option records inside a property change print their passwords as lengths only.
TEST(EngineEventsTest, ServerPropertyChangeShowsOnlyPasswordLengths)
{
    // Held in its own variable because the same string is later searched for in the printed text;
    // its 14 characters give the expected size.
    const QString smtpPassword = QStringLiteral("smtp-Secret-42");
    const SmtpServerOptions smtp(QStringLiteral("mail.example.org"), 587, QStringLiteral("mailer"),
        smtpPassword, QStringLiteral("noreply@example.org"), QStringLiteral("Server"), false, false);
    // Has 13 characters, one fewer than the mail password, so the two expected lengths cannot be
    // mistaken for each other.
    const QString directoryPassword = QStringLiteral("ldap-Secret-7");
    const DirectoryServerOptions directory(true, HostPort(QStringLiteral("ldap.example.org"), 636), true,
        QStringLiteral("cn=admin"), directoryPassword, QStringLiteral("dc=example"), QStringLiteral("uid"),
        true, 3600000, DirectoryFieldMapping());

    // Here both the new and the old property hold option records, so the search for the password
    // covers both nested texts.
    const ServerPropertyChangedEngineEvent smtpChanged(ServerProperty::fromSmtpServerOptions(smtp),
        ServerProperty::fromSmtpServerOptions(SmtpServerOptions::defaultOptions()));
    // The old property is null this time, which is the case of a property that was not stored
    // before.
    const ServerPropertyChangedEngineEvent directoryChanged(
        ServerProperty::fromDirectoryServerOptions(directory), ServerProperty());
    const QString smtpText = smtpChanged.toString();
    const QString directoryText = directoryChanged.toString();

    // Pins the nesting: the event's brackets contain the property's own name and brackets.
    EXPECT_TRUE(smtpText.startsWith("ServerPropertyChangedEngineEvent[m_serverProperty=ServerProperty["));
    // Shows that the options really are printed. Without this, a text that dropped the whole
    // record would pass the password check that follows.
    EXPECT_TRUE(smtpText.contains("mail.example.org"));
    EXPECT_FALSE(smtpText.contains(smtpPassword));
    // The length remains in the text, so an empty password can still be told from a set one in a
    // log.
    EXPECT_TRUE(smtpText.contains("m_password.size()=14"));
    EXPECT_TRUE(directoryText.contains("ldap.example.org"));
    EXPECT_FALSE(directoryText.contains(directoryPassword));
    EXPECT_TRUE(directoryText.contains("m_adminPassword.size()=13"));
    // A null property prints as ServerProperty[Null], followed by the closing bracket of the
    // event.
    EXPECT_TRUE(directoryText.endsWith(", m_oldServerProperty=ServerProperty[Null]]"));
}

// Fixes both the number and the name of each type. A value inserted in the middle of the
// enumeration shifts the later ones and fails here.
TEST(EngineEventsTest, TypeNamesCoverTheWholeEnumeration)
{
    // The position in this list is the enumerator's number: index 0 is UserCreatedEngineEvent and
    // index 32 is TextMessagesMarkedAsReadEngineEvent. New entries must follow the order of the
    // enumeration.
    const QStringList names {"UserCreatedEngineEvent", "UserUpdatedEngineEvent", "UserDeletedEngineEvent",
        "UserPictureCreatedEngineEvent", "UserPictureChangedEngineEvent", "UserPictureDeletedEngineEvent",
        "RoomCreatedEngineEvent", "RoomUpdatedEngineEvent", "RoomDeletedEngineEvent",
        "RoomPictureCreatedEngineEvent", "RoomPictureUpdatedEngineEvent", "RoomPictureDeletedEngineEvent",
        "ChatHistoryClearedEngineEvent", "UserToRoomRelationCreatedEngineEvent",
        "UserToRoomRelationUpdatedEngineEvent", "UserToRoomRelationDeletedEngineEvent",
        "TextMessagesCreatedEngineEvent", "TextMessagesUpdatedEngineEvent", "TextMessageDeletedEngineEvent",
        "AttachmentCreatedEngineEvent", "AttachmentUpdatedEngineEvent", "AttachmentDeletedEngineEvent",
        "AttachmentUploadTaskCreatedEngineEvent", "AttachmentUploadTaskUpdatedEngineEvent",
        "AttachmentUploadTaskDeletedEngineEvent", "AttachmentDownloadTaskCreatedEngineEvent",
        "AttachmentDownloadTaskUpdatedEngineEvent", "AttachmentDownloadTaskDeletedEngineEvent",
        "LocalDataItemCreatedEngineEvent", "LocalDataItemUpdatedEngineEvent",
        "LocalDataItemDeletedEngineEvent", "ServerPropertyChangedEngineEvent",
        "TextMessagesMarkedAsReadEngineEvent"};
    // Stops the test at once if the list is incomplete, since the check of 33 as the first unknown
    // value depends on this size.
    ASSERT_EQ(names.size(), 33);
    // Must exist before the first call to name(), so that a message logged for a known value is
    // caught too.
    test_support::LogCapture log;
    for (int value = 0; value < names.size(); ++value)
        EXPECT_EQ(EngineEventType(value).name(), names.at(value)) << value;
    // No known value may reach the fallback. It also sets the starting point for the count of one
    // below, as the capture is not reset in between.
    EXPECT_TRUE(log.lines().isEmpty());

    // One past the last enumerator: name() falls back to the number as text and logs a critical
    // message.
    EXPECT_EQ(EngineEventType(33).name(), "33");
    // Asserted rather than expected, because the next checks read the first line and would index
    // an empty list otherwise.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().at(0).type, QtCriticalMsg);
    EXPECT_EQ(log.lines().at(0).text, "Unexpected m_value: 33");
    // The base print form uses the name too.
    EXPECT_EQ(EngineEvent(EngineEventType::RoomPictureCreatedEngineEvent).toString(),
        "RoomPictureCreatedEngineEvent[]");
}

} // namespace
