/*
 * Gathers the users, rooms and memberships that one target user may see and packs them into a
 * chart. The build without arguments collects the users itself, maps their ids to their last
 * change and hands the map to the overload that reads the target's rooms and memberships; the
 * third overload takes the memberships from its caller and narrows them to those rooms. The rooms
 * are the target's own in every build, while being an administrator widens only the users. Nothing
 * read is kept between calls: the builder holds just the target's id and the engine.
 */
#include "UsersToRoomsChartBuilder.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "Room.h"
#include "RoomEngine.h"
#include "RoomSet.h"
#include "TextMessageEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"

#include <QDebug>
#include <QList>

#include <algorithm>

// The engine is stored as a plain pointer and not deleted here, so it has to outlive the builder.
UsersToRoomsChartBuilder::UsersToRoomsChartBuilder(qint64 targetUserId, Engine *engine)
    : m_targetUserId(targetUserId)
    , m_engine(engine)
{ }

UsersToRoomsChart UsersToRoomsChartBuilder::build()
{
    QMap<qint64, qint64> userIdToLastModifiedPairs;
    for (const User &user : users(true))
        userIdToLastModifiedPairs.insert(user.userId(), user.lastModifiedUtcMillis());
    return build(userIdToLastModifiedPairs);
}

bool UsersToRoomsChartBuilder::knowsEveryUser() const
{
    // The same isAdmin test picks the allUsers branch in users(), so the two have to change
    // together.
    return m_engine->userEngine()->userByUserId(m_targetUserId).isAdmin();
}

UsersToRoomsChart UsersToRoomsChartBuilder::build(const QMap<qint64, qint64> &userIdToLastModifiedPairs)
{
    // One set of rooms feeds both the map and the membership query, so the two halves of the chart
    // cover the same rooms.
    const RoomSet rooms = m_engine->roomEngine()->roomsByUserId(m_targetUserId);
    QMap<qint64, qint64> roomIdToLastModifiedPairs;
    for (const Room &room : rooms)
        roomIdToLastModifiedPairs.insert(room.roomId(), room.lastModifiedUtcMillis());

    return UsersToRoomsChart(m_targetUserId, userIdToLastModifiedPairs, roomIdToLastModifiedPairs,
        m_engine->userToRoomRelationEngine()->userToRoomRelationsByRoomIds(rooms.roomIds()));
}

UsersToRoomsChart UsersToRoomsChartBuilder::build(
    const QMap<qint64, qint64> &userIdToLastModifiedPairs, const UserToRoomRelationSet &relations)
{
    const RoomSet rooms = m_engine->roomEngine()->roomsByUserId(m_targetUserId);
    QMap<qint64, qint64> roomIdToLastModifiedPairs;
    for (const Room &room : rooms)
        roomIdToLastModifiedPairs.insert(room.roomId(), room.lastModifiedUtcMillis());
    const FlatSet<qint64> roomIds = rooms.roomIds();
    // True for an empty set as well. With rooms 10 and 11, memberships of those two pass through
    // unchanged, while a single one of room 12 leads to the filtered list below.
    const bool isEveryRelationOfTheRooms = std::all_of(relations.begin(), relations.end(),
        [&roomIds](const UserToRoomRelation &relation) { return roomIds.contains(relation.roomId()); });
    if (isEveryRelationOfTheRooms) {
        return UsersToRoomsChart(
            m_targetUserId, userIdToLastModifiedPairs, roomIdToLastModifiedPairs, relations);
    }
    QList<UserToRoomRelation> ofTheRooms;
    for (const UserToRoomRelation &relation : relations) {
        if (roomIds.contains(relation.roomId()))
            ofTheRooms.append(relation);
    }
    return UsersToRoomsChart(m_targetUserId, userIdToLastModifiedPairs, roomIdToLastModifiedPairs,
        UserToRoomRelationSet(ofTheRooms));
}

UserSet UsersToRoomsChartBuilder::users(bool includeTargetUser) const
{
    UserSet result;
    const User target = m_engine->userEngine()->userByUserId(m_targetUserId);
    if (target.isAdmin()) {
        result = m_engine->userEngine()->allUsers();
    } else {
        const FlatSet<qint64> roomIds = m_engine->userToRoomRelationEngine()->roomIdsByUserId(m_targetUserId);
        // May hold duplicates: somebody in two of the rooms is appended twice, and the list
        // becomes a set before the users are looked up.
        QList<qint64> userIds;
        for (const qint64 roomId : roomIds)
            userIds.append(m_engine->userToRoomRelationEngine()->userIdsByRoomId(roomId).values());
        // Former members who wrote in the room stay known.
        for (const qint64 roomId : roomIds)
            userIds.append(m_engine->textMessageEngine()->senderUserIdsByRoomId(roomId).values());
        result = m_engine->userEngine()->usersByUserIds(FlatSet<qint64>(userIds));
    }
    // The flag only adds the target. Without it he is not taken out, so he can still be in the
    // result as a member of his own rooms.
    if (!includeTargetUser)
        return result;
    const User targetAgain = m_engine->userEngine()->userByUserId(m_targetUserId);
    if (targetAgain.isNull()) {
        qCritical().noquote() << EngineErrorText::userNotFoundByUserId(m_targetUserId);
        return result;
    }
    result.insert(targetAgain);
    return result;
}

void UsersToRoomsChartBuilder::addTargetUser(QMap<qint64, qint64> *userIdToLastModifiedPairs) const
{
    // An entry already in the map for the target is overwritten, as QMap::insert replaces the
    // value of an existing key.
    const User target = m_engine->userEngine()->userByUserId(m_targetUserId);
    if (target.isNull()) {
        qCritical().noquote() << EngineErrorText::userNotFoundByUserId(m_targetUserId);
        return;
    }
    userIdToLastModifiedPairs->insert(target.userId(), target.lastModifiedUtcMillis());
}
