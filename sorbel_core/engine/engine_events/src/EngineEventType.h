#pragma once

#include <QString>

// The kind of an engine event. Every value names the event class of that kind; the picture
// and local data item creation kinds (3, 9 and 29) have no class and are never emitted.
class EngineEventType
{
public:
    enum Value : int {
        UserCreatedEngineEvent = 0,
        UserUpdatedEngineEvent = 1,
        UserDeletedEngineEvent = 2,
        UserPictureCreatedEngineEvent = 3,
        UserPictureChangedEngineEvent = 4,
        UserPictureDeletedEngineEvent = 5,
        RoomCreatedEngineEvent = 6,
        RoomUpdatedEngineEvent = 7,
        RoomDeletedEngineEvent = 8,
        RoomPictureCreatedEngineEvent = 9,
        RoomPictureUpdatedEngineEvent = 10,
        RoomPictureDeletedEngineEvent = 11,
        ChatHistoryClearedEngineEvent = 12,
        UserToRoomRelationCreatedEngineEvent = 13,
        UserToRoomRelationUpdatedEngineEvent = 14,
        UserToRoomRelationDeletedEngineEvent = 15,
        TextMessagesCreatedEngineEvent = 16,
        TextMessagesUpdatedEngineEvent = 17,
        TextMessageDeletedEngineEvent = 18,
        AttachmentCreatedEngineEvent = 19,
        AttachmentUpdatedEngineEvent = 20,
        AttachmentDeletedEngineEvent = 21,
        AttachmentUploadTaskCreatedEngineEvent = 22,
        AttachmentUploadTaskUpdatedEngineEvent = 23,
        AttachmentUploadTaskDeletedEngineEvent = 24,
        AttachmentDownloadTaskCreatedEngineEvent = 25,
        AttachmentDownloadTaskUpdatedEngineEvent = 26,
        AttachmentDownloadTaskDeletedEngineEvent = 27,
        LocalDataItemCreatedEngineEvent = 28,
        LocalDataItemUpdatedEngineEvent = 29,
        LocalDataItemDeletedEngineEvent = 30,
        ServerPropertyChangedEngineEvent = 31,
        TextMessagesMarkedAsReadEngineEvent = 32,
    };

    constexpr EngineEventType(Value value)
        : m_value(value)
    { }
    // Any number, also one outside the enumeration (name() reports such a value).
    constexpr explicit EngineEventType(int value)
        : m_value(value)
    { }

    constexpr Value value() const { return static_cast<Value>(m_value); }
    constexpr int intValue() const { return m_value; }

    // The enumerator's name; a number outside the enumeration is logged at Critical and given
    // in decimal.
    QString name() const;

    friend constexpr bool operator==(EngineEventType a, EngineEventType b) { return a.m_value == b.m_value; }
    friend constexpr bool operator==(EngineEventType a, Value b) { return a.m_value == b; }

private:
    int m_value = UserCreatedEngineEvent;
};
