/*
 * Turns the number of an event kind into a readable name through one switch, with a logged
 * fallback for numbers that have no enumerator. EngineEvent::toString() builds its default text
 * from this name, so event classes without their own toString() are printed with the strings
 * below.
 */
#include "EngineEventType.h"

#include <QDebug>

QString EngineEventType::name() const
{
    // The switch runs over an int, not over the enum, and has a default, so compilers do not warn
    // about a missing enumerator. Whoever adds a kind has to add its case here, or its name comes
    // out as a bare number.
    switch (m_value) {
    // Inside this class the unqualified label is the enumerator, not the event class of the same
    // name.
    case UserCreatedEngineEvent:
        return QStringLiteral("UserCreatedEngineEvent");
    case UserUpdatedEngineEvent:
        return QStringLiteral("UserUpdatedEngineEvent");
    case UserDeletedEngineEvent:
        return QStringLiteral("UserDeletedEngineEvent");
    case UserPictureCreatedEngineEvent:
        return QStringLiteral("UserPictureCreatedEngineEvent");
    case UserPictureChangedEngineEvent:
        return QStringLiteral("UserPictureChangedEngineEvent");
    case UserPictureDeletedEngineEvent:
        return QStringLiteral("UserPictureDeletedEngineEvent");
    case RoomCreatedEngineEvent:
        return QStringLiteral("RoomCreatedEngineEvent");
    case RoomUpdatedEngineEvent:
        return QStringLiteral("RoomUpdatedEngineEvent");
    case RoomDeletedEngineEvent:
        return QStringLiteral("RoomDeletedEngineEvent");
    case RoomPictureCreatedEngineEvent:
        return QStringLiteral("RoomPictureCreatedEngineEvent");
    case RoomPictureUpdatedEngineEvent:
        return QStringLiteral("RoomPictureUpdatedEngineEvent");
    case RoomPictureDeletedEngineEvent:
        return QStringLiteral("RoomPictureDeletedEngineEvent");
    case ChatHistoryClearedEngineEvent:
        return QStringLiteral("ChatHistoryClearedEngineEvent");
    case UserToRoomRelationCreatedEngineEvent:
        return QStringLiteral("UserToRoomRelationCreatedEngineEvent");
    case UserToRoomRelationUpdatedEngineEvent:
        return QStringLiteral("UserToRoomRelationUpdatedEngineEvent");
    case UserToRoomRelationDeletedEngineEvent:
        return QStringLiteral("UserToRoomRelationDeletedEngineEvent");
    // Creation and update use the plural and deletion the singular; each string has to repeat its
    // enumerator letter for letter.
    case TextMessagesCreatedEngineEvent:
        return QStringLiteral("TextMessagesCreatedEngineEvent");
    case TextMessagesUpdatedEngineEvent:
        return QStringLiteral("TextMessagesUpdatedEngineEvent");
    case TextMessageDeletedEngineEvent:
        return QStringLiteral("TextMessageDeletedEngineEvent");
    case AttachmentCreatedEngineEvent:
        return QStringLiteral("AttachmentCreatedEngineEvent");
    case AttachmentUpdatedEngineEvent:
        return QStringLiteral("AttachmentUpdatedEngineEvent");
    case AttachmentDeletedEngineEvent:
        return QStringLiteral("AttachmentDeletedEngineEvent");
    // Upload and download kinds differ by one word, so check label and string together when
    // editing these six cases.
    case AttachmentUploadTaskCreatedEngineEvent:
        return QStringLiteral("AttachmentUploadTaskCreatedEngineEvent");
    case AttachmentUploadTaskUpdatedEngineEvent:
        return QStringLiteral("AttachmentUploadTaskUpdatedEngineEvent");
    case AttachmentUploadTaskDeletedEngineEvent:
        return QStringLiteral("AttachmentUploadTaskDeletedEngineEvent");
    case AttachmentDownloadTaskCreatedEngineEvent:
        return QStringLiteral("AttachmentDownloadTaskCreatedEngineEvent");
    case AttachmentDownloadTaskUpdatedEngineEvent:
        return QStringLiteral("AttachmentDownloadTaskUpdatedEngineEvent");
    case AttachmentDownloadTaskDeletedEngineEvent:
        return QStringLiteral("AttachmentDownloadTaskDeletedEngineEvent");
    case LocalDataItemCreatedEngineEvent:
        return QStringLiteral("LocalDataItemCreatedEngineEvent");
    case LocalDataItemUpdatedEngineEvent:
        return QStringLiteral("LocalDataItemUpdatedEngineEvent");
    case LocalDataItemDeletedEngineEvent:
        return QStringLiteral("LocalDataItemDeletedEngineEvent");
    case ServerPropertyChangedEngineEvent:
        return QStringLiteral("ServerPropertyChangedEngineEvent");
    case TextMessagesMarkedAsReadEngineEvent:
        return QStringLiteral("TextMessagesMarkedAsReadEngineEvent");
    // Reached by values made with the int constructor: EngineEventType(33) matches no case, as the
    // last enumerator is 32. It breaks instead of returning, so that the log line and the fallback
    // below run.
    default:
        break;
    }
    qCritical() << "Unexpected m_value:" << m_value;
    // Execution goes on after the log line, so the caller still gets a usable text, "33" for the
    // value 33.
    return QString::number(m_value);
}
