#include "TestDataChainFixture.h"

#include "Attachment.h"
#include "AttachmentEngine.h"
#include "EntityIdToLastModifiedMap.h"
#include "Room.h"
#include "RoomEngine.h"
#include "RoomProperties.h"
#include "RoomSet.h"
#include "RoomType.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "UserProperties.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationProperties.h"
#include "UserToRoomRelationSet.h"
#include "impl/Populator.h"
#include "impl/TestDataFillerContext.h"

#include "test_support/EventLoopWaiter.h"

#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

void TestDataChainFixture::SetUp()
{
    // The base comes first: the owner is given the engine and a path inside the temporary folder,
    // and both must exist by then.
    FillerEngineFixture::SetUp();
    m_owner = std::make_unique<FillerStoreOwner>();
    m_owner->m_attachmentsFolder = m_folder.filePath("storage/attachments");
    m_owner->m_engine = engine();
}

void TestDataChainFixture::TearDown()
{
    // The filler and the store go before the engine they use.
    m_owner.reset();
    FillerEngineFixture::TearDown();
}

QString TestDataChainFixture::writeConfig(const QJsonObject &config)
{
    return m_folder.writeFile("filler.json", QJsonDocument(config).toJson());
}

// A fill that is refused returns false at once, without waiting. The end is recognised by a log
// line, so a "*** DONE ***" left from an earlier fill would end the wait too early; clear the log
// between fills.
bool TestDataChainFixture::fillAndWait(const QString &configPath, int timeoutMillis)
{
    if (!InitialDataFiller::fill(configPath, InitialDataFiller::CloudMode::Disabled, engine(), m_owner.get()))
        return false;
    return test_support::runEventLoopUntil(
        [this] { return m_log.contains(QtDebugMsg, "*** DONE ***"); }, timeoutMillis);
}

std::unique_ptr<initial_data_filler_impl::TestDataFillerContext> TestDataChainFixture::makeContext(
    const QJsonObject &config)
{
    return initial_data_filler_impl::TestDataFillerContext::create(
        writeConfig(config), engine(), m_owner.get());
}

bool TestDataChainFixture::runPopulator(initial_data_filler_impl::Populator *populator, int timeoutMillis)
{
    // The guard is set up before the start, while the pointer is certainly valid, and turns null
    // when the populator is destroyed. After a successful return the caller's own pointer dangles;
    // after a timeout the populator still exists.
    QPointer<initial_data_filler_impl::Populator> guard(populator);
    populator->startAndDeleteLaterWhenDone();
    return test_support::runEventLoopUntil([&guard] { return guard.isNull(); }, timeoutMillis);
}

// The user name doubles as the password, and both timestamps are fixed at 1000 so that stored
// accounts do not depend on the clock.
qint64 TestDataChainFixture::addUser(const QString &userName, UserStatus status)
{
    const qint64 userId = engine()->userEngine()->nextUserId();
    engine()->userEngine()->createUser(
        User(userId, userName, User::hashPassword(userName), status, false, UserProperties(), 1000, 1000));
    return userId;
}

// The room id is fetched first because the relations need it, and they are stored together with
// the room in one call. An empty list gives a room without members.
qint64 TestDataChainFixture::addPublicRoom(const QList<qint64> &memberIds)
{
    const qint64 roomId = engine()->roomEngine()->nextRoomId();
    UserToRoomRelationSet relations;
    for (const qint64 userId : memberIds)
        relations.insert(UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
    engine()->roomEngine()->createRoom(
        Room(roomId, RoomType::Public, QStringLiteral("room %1").arg(roomId), RoomProperties(), 1000, 1000),
        relations);
    return roomId;
}

QList<Room> TestDataChainFixture::allRooms() const
{
    return engine()->roomEngine()->allRooms().rooms();
}

// Gathers the messages room by room, then sorts by id, so that the result does not depend on the
// order of rooms or map entries and tests can address messages by position.
QList<TextMessage> TestDataChainFixture::allTextMessages() const
{
    QList<TextMessage> messages;
    for (const Room &room : allRooms()) {
        const EntityIdToLastModifiedMap ids
            = engine()->textMessageEngine()->textMessageIdToLastModifiedMapByRoomId(room.roomId());
        for (auto it = ids.begin(); it != ids.end(); ++it)
            messages.append(engine()->textMessageEngine()->textMessageByTextMessageId(it.key()));
    }
    std::sort(messages.begin(), messages.end(),
        [](const TextMessage &a, const TextMessage &b) { return a.textMessageId() < b.textMessageId(); });
    return messages;
}

// Works like allTextMessages(): collected per room, then put in id order.
QList<Attachment> TestDataChainFixture::allAttachments() const
{
    QList<Attachment> attachments;
    for (const Room &room : allRooms()) {
        const EntityIdToLastModifiedMap ids
            = engine()->attachmentEngine()->attachmentIdToLastModifiedMapByRoomId(room.roomId());
        for (auto it = ids.begin(); it != ids.end(); ++it)
            attachments.append(engine()->attachmentEngine()->attachmentByAttachmentId(it.key()));
    }
    std::sort(attachments.begin(), attachments.end(),
        [](const Attachment &a, const Attachment &b) { return a.attachmentId() < b.attachmentId(); });
    return attachments;
}
