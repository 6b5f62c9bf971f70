#pragma once

#include <QString>
#include <QtGlobal>

// The engine's "not found" texts: its refusal logs, the error texts of responses to clients
// and the denial reasons of permission checks. Ids are written in decimal; each text ends
// with one full stop.
class EngineErrorText
{
public:
    static QString attachmentNotFoundByAttachmentId(qint64 attachmentId);
    static QString roomNotFoundByRoomId(qint64 roomId);
    static QString textMessageAlreadyExists(qint64 textMessageId);
    static QString textMessageNotFoundByTextMessageId(qint64 textMessageId);
    static QString parentTextMessageNotInRoom(qint64 parentTextMessageId, qint64 roomId);
    static QString topLevelTextMessageExpected(qint64 textMessageId);
    static QString userNotFoundByUserId(qint64 userId);
    static QString userToRoomRelationNotFound(qint64 userId, qint64 roomId);
};
