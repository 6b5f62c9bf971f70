/*
 * Declares the room engine that works on the storage and on the other engines. Deletions run
 * through the private deleteRoom, and the clearing of history can be split into a range lookup
 * followed by repeated partial deletions.
 */
#pragma once

#include "RoomEngine.h"

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

class RoomEngineImpl : public RoomEngine
{
    Q_OBJECT

public:
    // The engine becomes the parent; neither pointer is owned.
    RoomEngineImpl(Storage *storage, Engine *engine);

    qint64 nextRoomId() override;
    void createRoom(const Room &room, const UserToRoomRelationSet &userToRoomRelations) override;
    void createPrivateRoom(qint64 firstUserId, qint64 secondUserId) override;
    void updateRoom(const Room &room) override;
    void deleteRoomByRoomId(qint64 roomId) override;
    void deleteRoomWhoseMembersLeft(qint64 roomId, const FlatSet<qint64> &formerMembers) override;
    void clearChatHistory(qint64 roomId, const TimeRange &timeRange) override;
    EntityIdRange chatHistoryIdRange(qint64 roomId, const TimeRange &timeRange) override;
    // Returns how many of the messages found are still to be deleted. The caller repeats the call
    // with the same range until it gets 0.
    qsizetype clearChatHistoryPartly(
        qint64 roomId, const EntityIdRange &topLevelIdRange, qsizetype maxDeletions) override;
    Room roomByRoomId(qint64 roomId) override;
    Room findPrivateRoomByUserIds(qint64 firstUserId, qint64 secondUserId) const override;
    RoomSet roomsByRoomIds(const FlatSet<qint64> &roomIds) override;
    RoomSet roomsByUserId(qint64 userId) override;
    RoomSet roomsByUserIdAndRoomType(qint64 userId, const RoomType &roomType) override;
    FlatSet<qint64> roomIdsByUserIdAndRoomType(qint64 userId, const RoomType &roomType) override;
    RoomSet allRooms() override;
    bool isUserRelatedToRoom(qint64 userId, qint64 roomId) override;

signals:
    // The event is a local object of the emitting method, so a receiver must not keep its address.
    void engineEvent(const EngineEvent &event);

private:
    // Tells deleteRoom whether the picture is still its task. The picture engine announces a
    // deletion even when there is no picture, so AlreadyDeleted keeps it from being announced
    // twice.
    enum class PictureStep { Delete, AlreadyDeleted };

    // The cascade of a room deletion from the room's picture (unless deleted already) on, with
    // the closing event naming usersToNotify.
    void deleteRoom(const Room &room, const FlatSet<qint64> &usersToNotify, PictureStep pictureStep);

    Storage *m_storage;
    // Gives access to the other engines. They are fetched when needed, not in the constructor, so
    // they need not exist yet when this one is built.
    Engine *m_engine;
};

} // namespace engine_impl
