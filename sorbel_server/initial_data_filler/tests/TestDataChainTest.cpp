/*
 * Runs the whole fill chain once from a small configuration and checks what it stored: users,
 * rooms, messages, attachments, files on disk and log lines. The input files are chosen so that
 * names, texts and attachments run out and have to be reused, which makes the expected counts and
 * cycles computable by hand. Random parts, such as times, replies and assignees, are checked
 * against bounds or membership. Messages are read in id order, and the later checks on parents and
 * attachments rely on the map built during that pass.
 */
#include "TestDataChainFixture.h"

#include "Attachment.h"
#include "AttachmentFileStorage.h"
#include "AttachmentState.h"
#include "Room.h"
#include "RoomType.h"
#include "TextMessage.h"
#include "TextMessageType.h"
#include "User.h"
#include "UserToRoomRelationEngine.h"
#include "impl/InitialTestDataFiller.h"
#include "impl/Populator.h"

#include "test_support/EventLoopWaiter.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace {

using initial_data_filler_impl::InitialTestDataFiller;
using initial_data_filler_impl::Populator;

class TestDataChainTest : public TestDataChainFixture
{
protected:
    // Every member of the room.
    QSet<qint64> membersOf(qint64 roomId) const
    {
        // Kept in a variable so that begin() and end() belong to the same list; two separate calls
        // would give iterators of two temporaries.
        const QList<qint64> ids = engine()->userToRoomRelationEngine()->userIdsByRoomId(roomId).values();
        return QSet<qint64>(ids.begin(), ids.end());
    }
};

// 365 days of 86,400,000 milliseconds.
constexpr qint64 YearMillis = 31'536'000'000;
constexpr qint64 WeekMillis = 604'800'000;
constexpr qint64 HourMillis = 3'600'000;

TEST_F(TestDataChainTest, AFixtureConfigurationFillsEveryKindOfData)
{
    for (const QString name : {"faces/Ann_Lee.jpg", "faces/Bo.jpg", "faces/sub/Cy.JPG"})
        m_folder.writeFile(name, "picture of " + name.toUtf8());
    // Blank lines yield no names. The file in the subfolder is read too, the .md file is not,
    // which leaves Alpha, Beta and Gamma.
    m_folder.writeFile("names/a.txt", "Alpha\r\n\r\nBeta\n\r\r");
    m_folder.writeFile("names/more/b.txt", "Gamma");
    m_folder.writeFile("names/ignored.md", "Delta");
    // Ten blank lines make one empty text; the file's end leads back to its start.
    m_folder.writeFile(
        "texts/chat.txt", "one\n  two  \n" + QByteArray("\n \n\t\n\n\n\n\n\n\n\n") + "three\n");
    // The length is given because the data holds a zero byte: 14 characters of text and three more
    // bytes make 17. Without it the array would end at the zero and the test would lose its binary
    // content.
    const QByteArray firstFile = QByteArray("attached bytes\0\x01\xff", 17);
    m_folder.writeFile("files1/first.bin", firstFile);
    m_folder.writeFile("files2/empty.dat", QByteArray());

    constexpr int messageCount = 200;
    QJsonObject config;
    config.insert("characters_dirs", QJsonArray {"faces"});
    config.insert("public_room_names_dirs", QJsonArray {"names"});
    config.insert("texts_dirs", QJsonArray {"texts"});
    config.insert("attachments_dirs", QJsonArray {"files1", "files2"});
    config.insert("total_number_of_users", 10);
    config.insert("number_of_private_rooms_per_user", 3);
    config.insert("total_number_of_public_rooms", 7);
    config.insert("min_users_in_public_room", 2);
    config.insert("max_users_in_public_room", 4);
    config.insert("total_number_of_text_messages", messageCount);
    config.insert("total_number_of_attachments", 5);

    // The clock is read before and after the fill. The moment a message was created is unknown,
    // but it lies between the two, so time checks use the start for lower bounds and the end for
    // upper ones.
    const qint64 startMillis = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(InitialDataFiller::fill(
        writeConfig(config), InitialDataFiller::CloudMode::Disabled, engine(), m_owner.get()));
    // Only the built-in administrator exists when the entry returns.
    ASSERT_EQ(allUsers().size(), 1);
    EXPECT_EQ(allUsers().first().userName(), "admin");
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [this] { return m_log.contains(QtDebugMsg, "*** DONE ***"); }, 60000));
    const qint64 endMillis = QDateTime::currentMSecsSinceEpoch();

    // The configured total includes the administrator, so nine users were added.
    EXPECT_EQ(allUsers().size(), 10);

    QList<Room> privateRooms;
    QMap<QString, int> publicRoomNames;
    for (const Room &room : allRooms()) {
        const QSet<qint64> members = membersOf(room.roomId());
        if (room.roomType() == RoomType::Private) {
            privateRooms.append(room);
            EXPECT_EQ(members.size(), 2);
        } else {
            ++publicRoomNames[room.roomName()];
            EXPECT_GE(members.size(), 2);
            EXPECT_LE(members.size(), 4);
        }
    }
    // Ten users with three private rooms each, two users to a room: 10 * 3 / 2 = 15.
    EXPECT_EQ(privateRooms.size(), 15);
    // The three names repeated: each at least twice.
    ASSERT_EQ(publicRoomNames.keys(), (QStringList {"Alpha", "Beta", "Gamma"}));
    // Seven rooms over three names is two full rounds and one more, so the counts are 2, 2 and 3
    // in some order.
    int publicRoomCount = 0;
    for (const int count : publicRoomNames) {
        EXPECT_GE(count, 2);
        publicRoomCount += count;
    }
    EXPECT_EQ(publicRoomCount, 7);

    const QList<TextMessage> messages = allTextMessages();
    ASSERT_EQ(messages.size(), messageCount);
    // The texts in file order: "  two  " is trimmed, and the run of blank lines counts as one
    // empty text. Message 3 is "three" and message 4 starts again with "one".
    const QStringList cycle {"one", "two", "", "three"};
    QMap<qint64, TextMessage> byId;
    qint64 previousCreated = 0;
    int replies = 0;
    int issues = 0;
    for (int i = 0; i < messages.size(); ++i) {
        const TextMessage &message = messages.at(i);
        SCOPED_TRACE(message.toString().toStdString());
        byId.insert(message.textMessageId(), message);
        EXPECT_EQ(message.text(), cycle.at(i % cycle.size()));
        // Spread over the past year in creation order.
        const qint64 offset = qint64((1.0 - double(i + 1) / messageCount) * double(YearMillis));
        EXPECT_GE(message.createdUtcMillis(), startMillis - offset - 1);
        EXPECT_LE(message.createdUtcMillis(), endMillis - offset + 1);
        EXPECT_GE(message.createdUtcMillis(), previousCreated);
        previousCreated = message.createdUtcMillis();
        // Edited, then modified, each at most a week after the previous time.
        const qint64 edited = message.properties().m_lastEditedUtcMillis;
        // The lower bound is inclusive and the upper exclusive: an edit may carry the creation
        // time itself but must come less than a full week later. The modification time follows the
        // same rule, counted from the edit.
        EXPECT_GE(edited, message.createdUtcMillis());
        EXPECT_LT(edited, message.createdUtcMillis() + WeekMillis);
        EXPECT_GE(message.lastModifiedUtcMillis(), edited);
        EXPECT_LT(message.lastModifiedUtcMillis(), edited + WeekMillis);

        const QSet<qint64> members = membersOf(message.roomId());
        EXPECT_TRUE(members.contains(message.userId()));
        const auto &readTimestamps = message.properties().m_textMessageReadTimestamps;
        for (auto it = readTimestamps.begin(); it != readTimestamps.end(); ++it) {
            EXPECT_TRUE(members.contains(it.key()));
            EXPECT_GE(it.value(), message.createdUtcMillis());
            // A read time lies within an hour of creation but not past the end of the fill. For
            // the newest messages that end comes first. The outer max keeps the bound from
            // dropping below the creation time, which would leave no value that passes.
            EXPECT_LE(it.value(),
                std::max(message.createdUtcMillis(),
                    std::min(message.createdUtcMillis() + HourMillis, endMillis)));
        }

        if (message.parentTextMessageId() != 0) {
            ++replies;
            EXPECT_EQ(message.textMessageType(), TextMessageType::Regular);
            // The parent is an earlier top-level message of the same room.
            const TextMessage parent = byId.value(message.parentTextMessageId());
            ASSERT_FALSE(parent.isNull());
            EXPECT_EQ(parent.parentTextMessageId(), 0);
            EXPECT_EQ(parent.roomId(), message.roomId());
        } else if (message.textMessageType() == TextMessageType::Issue) {
            ++issues;
            EXPECT_LE(message.properties().m_issueAssignees.size(), 5);
            // Assignees must belong to the message's room, as its author and readers do.
            for (const qint64 assignee : message.properties().m_issueAssignees)
                EXPECT_TRUE(members.contains(assignee));
        }
    }
    // About half are replies and a fifth of the others issues; these bounds fail by chance
    // far less often than once in a billion runs.
    EXPECT_GT(replies, 0);
    EXPECT_GT(issues, 0);

    // The files in turn: first, empty, first, empty, first.
    const QList<Attachment> attachments = allAttachments();
    ASSERT_EQ(attachments.size(), 5);
    // Fetched through the same owner the fill used, so that the paths asked for below lead to the
    // files the fill wrote.
    AttachmentFileStorage *store = AttachmentFileStorage::instance(m_owner.get());
    for (int i = 0; i < attachments.size(); ++i) {
        const Attachment &attachment = attachments.at(i);
        SCOPED_TRACE(attachment.toString().toStdString());
        // Two files serve five attachments, so even positions hold first.bin and odd ones the
        // empty file. An empty file must still become a complete attachment, with size 0 and a
        // checksum.
        const QByteArray content = i % 2 == 0 ? firstFile : QByteArray();
        EXPECT_EQ(attachment.fileName(), i % 2 == 0 ? "first.bin" : "empty.dat");
        EXPECT_EQ(attachment.fileSize(), content.size());
        EXPECT_EQ(attachment.attachmentState(), AttachmentState::ReadyForDownloadFromServerToClient);
        EXPECT_EQ(attachment.fileChecksum(), QCryptographicHash::hash(content, QCryptographicHash::Sha1));
        EXPECT_TRUE(byId.contains(attachment.textMessageId()));
        EXPECT_EQ(attachment.roomId(), byId.value(attachment.textMessageId()).roomId());
        // The record alone proves little; the stored copy is read back and compared byte for byte,
        // including the zero byte.
        QFile file(store->attachmentFilePath(attachment.attachmentId()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), content);
    }
    // The SHA-1 of nothing.
    EXPECT_EQ(attachments.at(1).fileChecksum().toHex(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

    for (const char *announcement :
        {"### Creating users...", "### Creating private rooms...", "### Creating public rooms...",
            "### Creating text messages...", "### Creating attachments..."}) {
        EXPECT_TRUE(m_log.contains(QtDebugMsg, announcement)) << announcement;
    }
    // Fifteen rooms were the target and fifteen were made, hence 100 percent in the closing count.
    EXPECT_TRUE(m_log.contains(QtDebugMsg, "15 (100.00%) private rooms created;"));
    EXPECT_TRUE(m_log.contains(QtDebugMsg, "5 (100.00%) attachments created;"));
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty()) << logLines(QtCriticalMsg).join('\n').toStdString();

    // Once the loop has run, the populators are gone; the filler stays with its owner.
    test_support::runEventLoopFor(100);
    EXPECT_TRUE(m_owner->findChildren<Populator *>().isEmpty());
    const QObjectList children = m_owner->children();
    // Looks at the owner's direct children by their run-time type; a count above one would mean
    // that a single fill had left several fillers behind.
    EXPECT_EQ(std::count_if(children.begin(), children.end(),
                  [](QObject *child) { return dynamic_cast<InitialTestDataFiller *>(child) != nullptr; }),
        1);
}

} // namespace
