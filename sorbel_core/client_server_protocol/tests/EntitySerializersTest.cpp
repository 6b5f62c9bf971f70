/*
 * Checks that the entity serializers turn attachments, rooms, users, text messages and pictures
 * into bytes and back without loss. Each form is an ArgList, so the tests build or alter such
 * lists by hand to see how a reader treats an extra, mistyped or empty element. Two helpers supply
 * sample entities, and a LogCapture shows what a refusal logs, or that nothing was logged. Further
 * tests fix the order and kinds of the written fields, the byte limit for sets of messages and the
 * size computed for a message without its text.
 */
#include "core/AttachmentSerializer.h"
#include "core/TextMessageSerializer.h"
#include "impl/RoomPictureSerializer.h"
#include "impl/RoomSerializer.h"
#include "impl/UserPictureSerializer.h"
#include "impl/UserSerializer.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace client_server_protocol;
using namespace client_server_protocol_impl;
using test_support::LogCapture;

namespace {

// Only the id varies between samples. Fields of the same kind hold different values, such as
// 1700000000000 and 1700000000500 for the two times, so a swap of two fields shows up when forms
// are compared.
Attachment sampleAttachment(qint64 id)
{
    return Attachment(id, 20, 30, AttachmentState::ReadyForDownloadFromServerToClient,
        QStringLiteral("report.pdf"), 12345, QByteArray(20, '\x0c'), AttachmentProperties(), 1700000000000,
        1700000000500);
}

// The text is a parameter because the size limit test needs forms of an exact length.
TextMessage sampleTextMessage(qint64 id, const QString &text)
{
    return TextMessage(id, 2, 3, 0, TextMessageType::Issue, TextMarkupType::TextMarkdown, text,
        TextMessageProperties(), 1700000000000, 1700000000001);
}

} // namespace

TEST(EntitySerializersTest, EntitiesRoundTripAndNullIsZeroBytes)
{
    // Opened before the first call, so the check at the end covers the round trips as well as the
    // null entities.
    LogCapture log;
    const Attachment attachment = sampleAttachment(10);
    Attachment attachmentRead;
    ASSERT_TRUE(
        AttachmentSerializer::fromByteArray(AttachmentSerializer::toByteArray(attachment), &attachmentRead));
    EXPECT_EQ(attachmentRead, attachment);

    const Room room(4, RoomType::Public, QStringLiteral("General"), RoomProperties(), 1, 2);
    Room roomRead;
    ASSERT_TRUE(RoomSerializer::fromByteArray(RoomSerializer::toByteArray(room), &roomRead));
    EXPECT_EQ(roomRead, room);

    const User user(5, QStringLiteral("anna"), QStringLiteral("hash"), UserStatus::Suspended, true,
        UserProperties(), 3, 4);
    User userRead;
    ASSERT_TRUE(UserSerializer::fromByteArray(UserSerializer::toByteArray(user), &userRead));
    EXPECT_EQ(userRead, user);

    const TextMessage textMessage = sampleTextMessage(6, QStringLiteral("**hello**"));
    TextMessage textMessageRead;
    ASSERT_TRUE(TextMessageSerializer::fromByteArray(
        TextMessageSerializer::toByteArray(textMessage), &textMessageRead));
    EXPECT_EQ(textMessageRead, textMessage);

    // A null entity is written as zero bytes, not as a list of default fields. This is what lets a
    // list of entities carry a null one as an empty byte array.
    EXPECT_TRUE(AttachmentSerializer::toByteArray(Attachment()).isEmpty());
    EXPECT_TRUE(RoomSerializer::toByteArray(Room()).isEmpty());
    EXPECT_TRUE(UserSerializer::toByteArray(User()).isEmpty());
    EXPECT_TRUE(TextMessageSerializer::toByteArray(TextMessage()).isEmpty());
    EXPECT_TRUE(RoomPictureSerializer::toByteArray(RoomPicture()).isEmpty());
    EXPECT_TRUE(UserPictureSerializer::toByteArray(UserPicture()).isEmpty());
    // The variables still hold the entities of the round trips. Finding them null afterwards
    // proves that reading zero bytes succeeds by overwriting the target, not by leaving it alone.
    ASSERT_TRUE(AttachmentSerializer::fromByteArray(QByteArray(), &attachmentRead));
    ASSERT_TRUE(RoomSerializer::fromByteArray(QByteArray(), &roomRead));
    ASSERT_TRUE(UserSerializer::fromByteArray(QByteArray(), &userRead));
    ASSERT_TRUE(TextMessageSerializer::fromByteArray(QByteArray(), &textMessageRead));
    EXPECT_TRUE(attachmentRead.isNull());
    EXPECT_TRUE(roomRead.isNull());
    EXPECT_TRUE(userRead.isNull());
    EXPECT_TRUE(textMessageRead.isNull());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(EntitySerializersTest, AttachmentElementsAreCheckedByKind)
{
    ArgList args;
    // The cases below each change a copy of this valid list, so a refusal can only come from the
    // changed element.
    ASSERT_TRUE(ArgList::fromByteArray(AttachmentSerializer::toByteArray(sampleAttachment(10)), &args));
    ASSERT_EQ(args.size(), 10);

    // An element after the ten known ones is ignored, so a peer that appends a field can still be
    // read.
    ArgList eleven = args;
    eleven.appendString(QStringLiteral("newer field"));
    Attachment read;
    ASSERT_TRUE(AttachmentSerializer::fromByteArray(eleven.toByteArray(), &read));
    EXPECT_EQ(read, sampleAttachment(10));

    // The last element has the right value range but the wrong kind: an Int32 at index 9, where
    // the reader wants a qint64. Kinds are matched exactly and not widened.
    ArgList int32Last = args;
    int32Last.removeLast();
    int32Last.appendInt32(5);
    LogCapture log;
    EXPECT_FALSE(AttachmentSerializer::fromByteArray(int32Last.toByteArray(), &read));
    // A refused read leaves the target as it was, here the attachment read from the eleven
    // elements.
    EXPECT_EQ(read, sampleAttachment(10));
    ASSERT_EQ(log.lines().size(), 1);
    // The inner quotes belong to the logged text, as QDebug prints a QString in quotes.
    EXPECT_EQ(log.lines().first().text, "\"Cannot read qint64 by index 9\"");

    log.clear();
    // These bytes do not even parse as a list, so the reader fails before it looks at an element
    // and logs a different text.
    EXPECT_FALSE(AttachmentSerializer::fromByteArray(QByteArray::fromHex("08"), &read));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first().text, "\"Cannot create ArgList from QByteArray\"");
}

TEST(EntitySerializersTest, SetsKeepNullElementsAndRefuseOtherKinds)
{
    const AttachmentSet attachments(QList<Attachment> {sampleAttachment(3), sampleAttachment(1)});
    AttachmentSet read;
    ASSERT_TRUE(AttachmentSerializer::fromByteArray(AttachmentSerializer::toByteArray(attachments), &read));
    EXPECT_EQ(read, attachments);
    // For a set, zero bytes mean an empty set, and the earlier content of the target is replaced.
    ASSERT_TRUE(AttachmentSerializer::fromByteArray(QByteArray(), &read));
    EXPECT_TRUE(read.isEmpty());

    // One empty byte array as an element is not the same as no bytes at all: it gives a set of one
    // null room.
    ArgList withEmpty;
    withEmpty.appendByteArray(QByteArray());
    RoomSet rooms;
    ASSERT_TRUE(RoomSerializer::fromByteArray(withEmpty.toByteArray(), &rooms));
    ASSERT_EQ(rooms.size(), 1);
    EXPECT_TRUE(rooms.at(0).isNull());

    // Set elements must be byte arrays. The string at index 0 makes the whole read fail, and the
    // set keeps the one room from the read before.
    ArgList withString;
    withString.appendString(QStringLiteral("room"));
    LogCapture log;
    EXPECT_FALSE(RoomSerializer::fromByteArray(withString.toByteArray(), &rooms));
    EXPECT_EQ(rooms.size(), 1);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first().text, "\"Cannot read QByteArray by index 0\"");

    // The null user in second place must survive the round trip as an element, so the list keeps
    // its length of two.
    const QList<User> users = {
        User(1, QStringLiteral("a"), QString(), UserStatus::Active, false, UserProperties(), 1, 1), User()};
    QList<User> usersRead;
    ASSERT_TRUE(UserSerializer::fromByteArray(UserSerializer::toByteArray(users), &usersRead));
    EXPECT_EQ(usersRead, users);
}

TEST(EntitySerializersTest, RoomAndUserPicturesShareOneForm)
{
    const QByteArray image = QByteArray::fromHex("89504e47");
    const QByteArray roomBytes
        = RoomPictureSerializer::toByteArray(RoomPicture(7, image, RoomPictureProperties(), 1, 2));
    const QByteArray userBytes
        = UserPictureSerializer::toByteArray(UserPicture(7, image, UserPictureProperties(), 1, 2));
    // The bytes do not tell whether a room or a user owns the picture. The caller has to choose
    // the right serializer, since either one reads the other's form, as the next lines do on
    // purpose.
    EXPECT_EQ(roomBytes, userBytes);
    UserPicture picture;
    ASSERT_TRUE(UserPictureSerializer::fromByteArray(roomBytes, &picture));
    EXPECT_EQ(picture.userId(), 7);
    EXPECT_EQ(picture.imageData(), image);
    EXPECT_EQ(picture.lastModifiedUtcMillis(), 2);
    RoomPicture roomPicture;
    ASSERT_TRUE(RoomPictureSerializer::fromByteArray(QByteArray(), &roomPicture));
    EXPECT_TRUE(roomPicture.isNull());
}

TEST(EntitySerializersTest, TextMessageSetWriterStopsAtTheSizeLimit)
{
    // Each element takes 400 bytes: a tag, a length and 395 bytes of form.
    const int baseSize = int(TextMessageSerializer::toByteArray(sampleTextMessage(1, QString())).size());
    // The filler makes up the difference to 395 bytes. Each 't' must add exactly one byte, which
    // the next assertion confirms before the sums below depend on it.
    const QString text(395 - baseSize, QLatin1Char('t'));
    ASSERT_EQ(TextMessageSerializer::toByteArray(sampleTextMessage(1, text)).size(), 395);
    const TextMessageSet three(QList<TextMessage> {
        sampleTextMessage(1, text), sampleTextMessage(2, text), sampleTextMessage(3, text)});

    // Starts at a value that is no valid count, so a writer that failed to set it would be
    // noticed.
    int count = -1;
    // Two elements take 800 bytes and a third would make 1200, above the limit of 1000, so the
    // writer stops after two. What it has written is a complete set that can be read.
    const QByteArray two = TextMessageSerializer::toByteArray(three, 1000, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(two.size(), 800);
    TextMessageSet read;
    ASSERT_TRUE(TextMessageSerializer::fromByteArray(two, &read));
    EXPECT_EQ(read.size(), 2);
    // The limit is inclusive: three elements of 400 bytes fit into exactly 1200.
    EXPECT_EQ(TextMessageSerializer::toByteArray(three, 1200, &count).size(), 1200);
    EXPECT_EQ(count, 3);

    // The first message alone exceeds 1000 bytes. The writer stops there and does not skip ahead
    // to the second, which would fit, so the count is always that of a leading run of elements.
    const TextMessageSet bigFirst(QList<TextMessage> {
        sampleTextMessage(1, QString(1200, QLatin1Char('b'))), sampleTextMessage(2, text)});
    EXPECT_TRUE(TextMessageSerializer::toByteArray(bigFirst, 1000, &count).isEmpty());
    EXPECT_EQ(count, 0);

    // The largest 32-bit int as limit must act as no limit, without overflowing in the size
    // arithmetic.
    ASSERT_TRUE(
        TextMessageSerializer::fromByteArray(TextMessageSerializer::toByteArray(three, 2147483647), &read));
    EXPECT_EQ(read, three);
}

// The forms are the contract with the clients: each must hold its fields in the documented
// order and kinds, which a round trip alone would not notice (two fields of one kind
// swapped in writer and reader alike).
// The size of a message's form without its text is the length of that form as written, also
// with properties of every kind and with the limits of the fields.
TEST(EntitySerializersTest, TheSizeOfAMessageWithoutItsTextIsThatOfItsWrittenForm)
{
    // Filled properties make their part of the form longer, so a computed size that assumed empty
    // ones would be wrong.
    TextMessageProperties properties;
    properties.m_textMessageReadTimestamps = {{2, 1700000000000}, {9, 1700000000002}};
    properties.m_issueAssignees = {2, 4};
    properties.m_repliedToTextMessageId = 5;
    // The cases are an empty text, a text with a character outside ASCII, and a long text together
    // with the largest id and negative numbers.
    const TextMessage messages[] = {
        sampleTextMessage(6, QString()),
        sampleTextMessage(6, QStringLiteral("**hello** \u20ac")),
        TextMessage(std::numeric_limits<qint64>::max(), -1, 3, 77, TextMessageType::Meeting,
            TextMarkupType::TextPlain, QString(1000, QChar(1)), properties, -5, 0),
    };
    for (const TextMessage &message : messages) {
        // Works on a copy, because the size must be computed from the message while it still has
        // its text.
        TextMessage withoutText = message;
        withoutText.setText(QString());
        EXPECT_EQ(TextMessageSerializer::byteSizeWithoutText(message),
            TextMessageSerializer::toByteArray(withoutText).size());
    }
    // Agrees with the zero bytes that a null message is written as.
    EXPECT_EQ(TextMessageSerializer::byteSizeWithoutText(TextMessage()), 0);
}

TEST(EntitySerializersTest, FormsHoldTheFieldsInWireOrder)
{
    // The lists below are put together by hand, independently of the writers, and must match their
    // output byte for byte. A changed order or kind here means that existing peers can no longer
    // read the form.
    const QByteArray checksum(20, '\x0c');
    ArgList attachment;
    attachment.appendInt64(10);
    attachment.appendInt64(20);
    attachment.appendInt64(30);
    attachment.appendInt8(qint8(AttachmentState::ReadyForDownloadFromServerToClient));
    attachment.appendString(QStringLiteral("report.pdf"));
    attachment.appendInt64(12345);
    attachment.appendByteArray(checksum);
    attachment.appendByteArray(AttachmentProperties().toByteArray());
    attachment.appendInt64(1700000000000);
    attachment.appendInt64(1700000000500);
    EXPECT_EQ(AttachmentSerializer::toByteArray(sampleAttachment(10)), attachment.toByteArray());

    ArgList room;
    room.appendInt64(4);
    room.appendInt8(qint8(RoomType::Public));
    room.appendString(QStringLiteral("General"));
    room.appendByteArray(RoomProperties().toByteArray());
    room.appendInt64(1);
    room.appendInt64(2);
    EXPECT_EQ(RoomSerializer::toByteArray(
                  Room(4, RoomType::Public, QStringLiteral("General"), RoomProperties(), 1, 2)),
        room.toByteArray());

    ArgList user;
    user.appendInt64(5);
    user.appendString(QStringLiteral("anna"));
    user.appendString(QStringLiteral("hash"));
    user.appendInt8(qint8(UserStatus::Suspended));
    user.appendBool(true);
    user.appendByteArray(UserProperties().toByteArray());
    user.appendInt64(3);
    user.appendInt64(4);
    EXPECT_EQ(UserSerializer::toByteArray(User(5, QStringLiteral("anna"), QStringLiteral("hash"),
                  UserStatus::Suspended, true, UserProperties(), 3, 4)),
        user.toByteArray());

    ArgList textMessage;
    textMessage.appendInt64(6);
    textMessage.appendInt64(2);
    textMessage.appendInt64(3);
    textMessage.appendInt64(0);
    // Written as a plain number so that the wire value of TextMessageType::Issue is fixed too. At
    // 256 it does not fit an Int8, unlike the other enums, which take one byte.
    textMessage.appendInt16(256);
    textMessage.appendInt8(qint8(TextMarkupType::TextMarkdown));
    textMessage.appendString(QStringLiteral("**hello**"));
    textMessage.appendByteArray(TextMessageProperties().toByteArray());
    textMessage.appendInt64(1700000000000);
    textMessage.appendInt64(1700000000001);
    EXPECT_EQ(TextMessageSerializer::toByteArray(sampleTextMessage(6, QStringLiteral("**hello**"))),
        textMessage.toByteArray());

    ArgList picture;
    picture.appendInt64(7);
    picture.appendByteArray(QByteArray::fromHex("89504e47"));
    // Default picture properties take an element of their own, an empty byte array. Leaving it out
    // would move both times one index forward.
    picture.appendByteArray(QByteArray());
    picture.appendInt64(1);
    picture.appendInt64(2);
    EXPECT_EQ(RoomPictureSerializer::toByteArray(
                  RoomPicture(7, QByteArray::fromHex("89504e47"), RoomPictureProperties(), 1, 2)),
        picture.toByteArray());
}
