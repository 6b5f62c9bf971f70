/*
 * Builds each text from a fixed pattern whose numbered places QString::arg fills with the ids; id
 * 42, for example, gives "Room not found by roomId=42." The functions keep no state and look
 * nothing up, so the caller must already know that the text applies.
 */
#include "EngineErrorText.h"

QString EngineErrorText::attachmentNotFoundByAttachmentId(qint64 attachmentId)
{
    return QStringLiteral("Attachment not found by attachmentId=%1.").arg(attachmentId);
}

QString EngineErrorText::roomNotFoundByRoomId(qint64 roomId)
{
    return QStringLiteral("Room not found by roomId=%1.").arg(roomId);
}

QString EngineErrorText::textMessageAlreadyExists(qint64 textMessageId)
{
    return QStringLiteral("TextMessage already exists with textMessageId=%1.").arg(textMessageId);
}

QString EngineErrorText::textMessageNotFoundByTextMessageId(qint64 textMessageId)
{
    return QStringLiteral("TextMessage not found by textMessageId=%1.").arg(textMessageId);
}

// Each arg call fills the lowest-numbered place still left, so the parent id must come before the
// room id: 7 and 3 give "textMessageId=7 in roomId=3".
QString EngineErrorText::parentTextMessageNotInRoom(qint64 parentTextMessageId, qint64 roomId)
{
    return QStringLiteral("Parent TextMessage not found by textMessageId=%1 in roomId=%2.")
        .arg(parentTextMessageId)
        .arg(roomId);
}

QString EngineErrorText::topLevelTextMessageExpected(qint64 textMessageId)
{
    return QStringLiteral("Top level TextMessage expected by textMessageId=%1.").arg(textMessageId);
}

QString EngineErrorText::userNotFoundByUserId(qint64 userId)
{
    return QStringLiteral("User not found by userId=%1.").arg(userId);
}

QString EngineErrorText::userToRoomRelationNotFound(qint64 userId, qint64 roomId)
{
    return QStringLiteral("UserToRoomRelation not found by userId=%1 and roomId=%2.").arg(userId).arg(roomId);
}
