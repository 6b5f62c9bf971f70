#pragma once

#include "EntityIdRange.h"
#include "FlatSet.h"
#include "Room.h"
#include "RoomSet.h"
#include "RoomType.h"
#include "TimeRange.h"
#include "UserToRoomRelationSet.h"

#include <QObject>
#include <QtGlobal>

// Rooms: creation (private rooms included), update, the cascading deletion, the clearing of
// a chat history and the room queries.
// Reached through Engine; only the engine creates the implementation.
class RoomEngine : public QObject
{
public:
    explicit RoomEngine(QObject *parent)
        : QObject(parent)
    { }

    virtual qint64 nextRoomId() = 0;
    virtual void createRoom(const Room &room, const UserToRoomRelationSet &userToRoomRelations) = 0;
    virtual void createPrivateRoom(qint64 firstUserId, qint64 secondUserId) = 0;
    virtual void updateRoom(const Room &room) = 0;
    virtual void deleteRoomByRoomId(qint64 roomId) = 0;
    // The end of a deletion in parts, for callers that emptied a large room over several calls:
    // deletes the room as deleteRoomByRoomId does, once the caller has deleted its picture and
    // its members' memberships (UserToRoomRelationEngine::deleteUserToRoomRelationsOfRoom), so
    // without its picture's event. A member still left (one who joined meanwhile) goes with the
    // room, named to the room's members then; the closing event names formerMembers (the members
    // before the first part) and him.
    virtual void deleteRoomWhoseMembersLeft(qint64 roomId, const FlatSet<qint64> &formerMembers) = 0;
    virtual void clearChatHistory(qint64 roomId, const TimeRange &timeRange) = 0;
    // The same clearing in parts, for callers that spread a long history over several calls.
    // The ids of the room's top-level messages created within the times (null when the room or
    // such messages are missing): a top-level message inside it goes whatever its own time.
    virtual EntityIdRange chatHistoryIdRange(qint64 roomId, const TimeRange &timeRange) = 0;
    // Deletes at most maxDeletions of the messages that clearing the top-level messages with
    // ids in the range means (each discussion before its top-level message), announces them in
    // one ChatHistoryClearedEngineEvent, and returns how many are still to go (0 when done).
    virtual qsizetype clearChatHistoryPartly(
        qint64 roomId, const EntityIdRange &topLevelIdRange, qsizetype maxDeletions)
        = 0;
    virtual Room roomByRoomId(qint64 roomId) = 0;
    virtual Room findPrivateRoomByUserIds(qint64 firstUserId, qint64 secondUserId) const = 0;
    virtual RoomSet roomsByRoomIds(const FlatSet<qint64> &roomIds) = 0;
    virtual RoomSet roomsByUserId(qint64 userId) = 0;
    virtual RoomSet roomsByUserIdAndRoomType(qint64 userId, const RoomType &roomType) = 0;
    virtual FlatSet<qint64> roomIdsByUserIdAndRoomType(qint64 userId, const RoomType &roomType) = 0;
    virtual RoomSet allRooms() = 0;
    virtual bool isUserRelatedToRoom(qint64 userId, qint64 roomId) = 0;
};
