/*
 * Creates the public rooms from a list of names that prepare makes out of the text files. Each
 * item uses up one name, draws members from the account ids, gives each membership random flags
 * and hands the room and its relations to the room engine together. The account ids are read once
 * in prepare, so accounts must exist by then. The populator is finished when no name is left.
 */
#include "impl/PublicRoomPopulator.h"

#include "Engine.h"
#include "Room.h"
#include "RoomEngine.h"
#include "RoomProperties.h"
#include "RoomType.h"
#include "UserEngine.h"
#include "UserSet.h"
#include "UserToRoomRelationProperties.h"
#include "UserToRoomRelationSet.h"
#include "impl/PopulatorRandom.h"
#include "impl/TestDataFileWalk.h"
#include "impl/TestDataFillerContext.h"
#include "misc/FileUtil.h"
#include "prime/RandomUtil.h"
#include "prime/StringUtil.h"
#include "timers/GreenTimer.h"

#include <QDateTime>
#include <QDebug>
#include <QSet>

#include <algorithm>

namespace initial_data_filler_impl {

PublicRoomPopulator::PublicRoomPopulator(TestDataFillerContext *context)
    : Populator(context, QStringLiteral("public rooms"), context->timings().stepIntervalMillis,
        FinalProgressLine::Skipped)
{
    progress() = newProgress(context->config().totalNumberOfPublicRooms());
}

void PublicRoomPopulator::connectStepSlot(GreenTimer *timer)
{
    connect(timer, &GreenTimer::timeout, this, &PublicRoomPopulator::createNextPublicRooms);
}

void PublicRoomPopulator::createNextPublicRooms()
{
    createNextItems();
}

void PublicRoomPopulator::prepare()
{
    m_userIds = context()->engine()->userEngine()->allUsers().userIds().values();
    loadPublicRoomNames();
}

QStringList PublicRoomPopulator::readNonEmptyLines(const QString &filePath)
{
    QByteArray content;
    if (!FileUtil::readAll(filePath, &content))
        return {};
    QStringList lines = StringUtil::splitLines(QString::fromUtf8(content));
    // A null QString compares equal to an empty one, so this removes each empty line.
    lines.removeAll(QString());
    return lines;
}

void PublicRoomPopulator::loadPublicRoomNames()
{
    QStringList names;
    TestDataFileWalk walk(context()->config().publicRoomNamesDirs());
    for (QFileInfo file = walk.nextFile(); !file.filePath().isEmpty(); file = walk.nextFile()) {
        if (file.suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0)
            names.append(readNonEmptyLines(file.absoluteFilePath()));
    }
    // Shuffled before the cut below, so that with more names than rooms a random selection is kept
    // and not just the names of the first files.
    names = shuffled(names);

    const qint64 total = context()->config().totalNumberOfPublicRooms();
    // With a total of 0 an empty list is fine and simply passes through the steps below.
    if (names.isEmpty() && total > 0) {
        // Repeating no names would never reach the total.
        qCritical() << "No public room names found; no public room is created";
        m_roomNames.clear();
        return;
    }
    // Whole copies of the original list are appended until the total is reached, and the excess is
    // cut off: 3 names and a total of 7 grow to 6, then 9, and are cut to 7. The first name is
    // then used three times and the others twice.
    const QStringList once = names;
    while (names.size() < total)
        names.append(once);
    if (total >= 0)
        names = names.mid(0, total);
    // The appended copies repeat one order, so a second shuffle is needed to spread the repeated
    // names.
    m_roomNames = shuffled(names);
}

bool PublicRoomPopulator::isFinished() const
{
    return m_roomNames.isEmpty();
}

void PublicRoomPopulator::createNextItem()
{
    createPublicRoom(m_roomNames.takeFirst());
}

void PublicRoomPopulator::createPublicRoom(const QString &roomName)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    RoomEngine *roomEngine = context()->engine()->roomEngine();
    // The id is taken before the room is created because the relations below have to carry it.
    const Room room(roomEngine->nextRoomId(), RoomType::Public, roomName, RoomProperties(), now, now);
    UserToRoomRelationSet relations;
    for (const qint64 userId : randomRoomMembers())
        relations.insert(
            withRandomFlags(UserToRoomRelation(userId, room.roomId(), UserToRoomRelationProperties())));
    roomEngine->createRoom(room, relations);
}

QList<qint64> PublicRoomPopulator::randomRoomMembers() const
{
    const qint32 count
        = randomCount(context()->config().minUsersInPublicRoom(), context()->config().maxUsersInPublicRoom());
    // With fewer accounts than wanted, all of them become members. Without this check the loop
    // below could never collect enough distinct ids and would not end.
    if (m_userIds.size() < count)
        return m_userIds;
    QSet<qint64> members;
    members.reserve(count);
    // The set ignores an id drawn twice, so the loop runs until there are count different members.
    while (members.size() < count)
        members.insert(m_userIds.at(randomIndex(m_userIds.size())));
    QList<qint64> ascending(members.begin(), members.end());
    // The hash set has no defined order; sorting gives the ascending ids that the method promises.
    std::sort(ascending.begin(), ascending.end());
    return ascending;
}

UserToRoomRelation PublicRoomPopulator::withRandomFlags(const UserToRoomRelation &relation)
{
    // Flags are only set and not cleared, so one that the relation already has stays. The four
    // draws are independent, so a membership can be both pinned and archived.
    UserToRoomRelationProperties properties = relation.properties();
    if (RandomUtil::chance(0.2))
        properties.m_isModerator = true;
    if (RandomUtil::chance(0.2))
        properties.m_isNotificationsMuted = true;
    if (RandomUtil::chance(0.2))
        properties.m_isPinned = true;
    if (RandomUtil::chance(0.2))
        properties.m_isArchived = true;
    return UserToRoomRelation(relation.userId(), relation.roomId(), properties);
}

} // namespace initial_data_filler_impl
