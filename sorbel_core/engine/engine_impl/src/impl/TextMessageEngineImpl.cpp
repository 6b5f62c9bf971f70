/*
 * Stores, replaces and deletes text messages, and announces what changed through engineEvent. The
 * do... helpers check and write through the message DAO and report success as a bool. The public
 * methods call them and emit the created and updated events after the write. Deletion walks a list
 * of ids with comments ahead of the message they answer, removes the attachments of each through
 * the attachment engine, and emits one event per deleted message. A message whose sender, room or
 * parent changes is deleted with that cascade and inserted anew, so its checks have to pass before
 * the first deletion.
 */
#include "TextMessageEngineImpl.h"

#include "AttachmentDao.h"
#include "AttachmentEngine.h"
#include "DiscussionDeletionOrder.h"
#include "Engine.h"
#include "EngineErrorText.h"
#include "RoomDao.h"
#include "Storage.h"
#include "TextMessageDao.h"
#include "TextMessageDeletedEngineEvent.h"
#include "TextMessagesCreatedEngineEvent.h"
#include "TextMessagesUpdatedEngineEvent.h"
#include "UserDao.h"

#include <QDateTime>
#include <QDebug>
#include <QSet>

#include <algorithm>
#include <limits>
#include <utility>

namespace engine_impl {

TextMessageEngineImpl::TextMessageEngineImpl(Storage *storage, Engine *engine)
    : TextMessageEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
{ }

qint64 TextMessageEngineImpl::nextTextMessageId()
{
    return m_storage->textMessageDao()->nextTextMessageId();
}

bool TextMessageEngineImpl::hasStoredSenderAndRoom(const TextMessage &textMessage)
{
    // The sender is looked up first, so a message that lacks both sender and room logs only the
    // missing user.
    if (m_storage->userDao()->selectUserByUserId(textMessage.userId()).isNull()) {
        qCritical() << EngineErrorText::userNotFoundByUserId(textMessage.userId());
        return false;
    }
    if (m_storage->roomDao()->selectRoomByRoomId(textMessage.roomId()).isNull()) {
        qCritical() << EngineErrorText::roomNotFoundByRoomId(textMessage.roomId());
        return false;
    }
    return true;
}

bool TextMessageEngineImpl::hasStoredParent(const TextMessage &textMessage, const QList<qint64> &goingIds)
{
    // The parent id alone decides whether the message is a comment; a top-level message passes
    // without a lookup.
    const qint64 parentTextMessageId = textMessage.parentTextMessageId();
    if (!TextMessage::isDiscussionTextMessage(parentTextMessageId))
        return true;
    // A parent must be stored before its comment, so no chain of parents can close into a
    // loop; one that an update deletes first would be gone when the message is stored again.
    const TextMessage parent = m_storage->textMessageDao()->selectTextMessageByTextMessageId(parentTextMessageId);
    // If message 5 is to be moved under its own comment 8, goingIds holds 8 and 5, so parent 8 is
    // refused although it is still stored at this moment. A new message passes no goingIds, and
    // then just the parent's existence and room count.
    if (parent.isNull() || parent.roomId() != textMessage.roomId() || goingIds.contains(parentTextMessageId)) {
        qCritical() << EngineErrorText::parentTextMessageNotInRoom(parentTextMessageId, textMessage.roomId());
        return false;
    }
    return true;
}

QList<qint64> TextMessageEngineImpl::deletionOrder(const TextMessage &textMessage)
{
    // For message 10 with comments 11 and 12, and 13 answering 11, the order is 13, 11, 12, 10.
    // The room comes from the message passed in, so a caller that moves a message must pass the
    // stored one, not the new one.
    QList<qint64> order;
    {
        const DiscussionChart chart
            = m_storage->textMessageDao()->selectDiscussionChartByRoomId(textMessage.roomId());
        QSet<qint64> visited;
        appendDiscussionDeletionOrder(chart, textMessage.textMessageId(), &visited, &order);
    }
    // The copy of the chart is gone before the deletions change the cached one.
    return order;
}

bool TextMessageEngineImpl::doCreateTextMessage(const TextMessage &textMessage)
{
    TextMessageDao *dao = m_storage->textMessageDao();
    // An id already in use is refused, not overwritten. The insert comes after all checks, so
    // false means that nothing was written.
    if (!dao->selectTextMessageByTextMessageId(textMessage.textMessageId()).isNull()) {
        qCritical() << EngineErrorText::textMessageAlreadyExists(textMessage.textMessageId());
        return false;
    }
    if (!hasStoredSenderAndRoom(textMessage) || !hasStoredParent(textMessage))
        return false;
    dao->insertTextMessage(textMessage);
    return true;
}

void TextMessageEngineImpl::createTextMessage(const TextMessage &textMessage)
{
    if (!doCreateTextMessage(textMessage)) {
        qDebug() << "doCreateTextMessage failed";
        return;
    }
    // The second argument is true here and false in createOrUpdateTextMessages, so a listener can
    // tell the two ways of creation apart.
    TextMessagesCreatedEngineEvent event(TextMessageSet(QList<TextMessage> {textMessage}), true);
    emit engineEvent(event);
}

qint64 TextMessageEngineImpl::createTextMessage(qint64 userId, qint64 roomId, qint64 parentTextMessageId,
    const TextMessageType &textMessageType, const TextMarkupType &textMarkupType, const QString &text,
    const TextMessageProperties &properties)
{
    // One reading of the clock serves the edit time, the sender's read mark and the message's own
    // two times, so they are equal in a new message.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    TextMessageProperties stampedProperties = properties;
    stampedProperties.m_lastEditedUtcMillis = now;
    // The sender has read his own message.
    stampedProperties.m_textMessageReadTimestamps.clear();
    // Read marks passed in by the caller are dropped: marks of users 4 and 7 on a message sent by
    // user 3 end as the single mark of user 3.
    stampedProperties.m_textMessageReadTimestamps.insert(userId, now);
    // The id is spent also when the message is refused.
    const qint64 textMessageId = nextTextMessageId();
    createTextMessage(TextMessage(textMessageId, userId, roomId, parentTextMessageId, textMessageType,
        textMarkupType, text, stampedProperties, now, now));
    // The id comes back also after a refusal, so it does not prove that the message is stored.
    return textMessageId;
}

bool TextMessageEngineImpl::doUpdateTextMessage(const TextMessage &textMessage, TextMessage *oldTextMessage)
{
    TextMessageDao *dao = m_storage->textMessageDao();
    const TextMessage stored = dao->selectTextMessageByTextMessageId(textMessage.textMessageId());
    if (stored.isNull()) {
        qCritical() << EngineErrorText::textMessageNotFoundByTextMessageId(textMessage.textMessageId());
        return false;
    }
    // The checks run before anything is written, also when the keys change: a message moved
    // into a missing room must not lose its comments and attachments for nothing.
    if (!hasStoredSenderAndRoom(textMessage))
        return false;
    // With sender, room and parent unchanged the message is updated in place, and its comments and
    // attachments stay.
    if (textMessage.hasSameDatabaseKeysAndParent(stored)) {
        dao->updateTextMessage(textMessage);
    } else {
        if (!hasStoredParent(textMessage, deletionOrder(stored)))
            return false;
        qWarning() << "TextMessage database keys or parent changed";
        // This frees the id, without which doCreateTextMessage would refuse the message as a
        // duplicate. The cascade emits its deleted events here, before the caller emits anything.
        deleteTextMessageByTextMessageId(textMessage.textMessageId());
        // The checks run a second time inside, because a listener of the deleted events may have
        // changed what is stored.
        if (!doCreateTextMessage(textMessage))
            return false;
    }
    *oldTextMessage = stored;
    return true;
}

void TextMessageEngineImpl::updateTextMessage(const TextMessage &textMessage)
{
    TextMessage oldTextMessage;
    // A moved message is announced here as updated, after the deleted events of its cascade, while
    // createOrUpdateTextMessages announces it as created.
    if (!doUpdateTextMessage(textMessage, &oldTextMessage))
        return;
    TextMessagesUpdatedEngineEvent event(TextMessageSet(QList<TextMessage> {textMessage}),
        TextMessageSet(QList<TextMessage> {oldTextMessage}));
    emit engineEvent(event);
}

void TextMessageEngineImpl::createOrUpdateTextMessages(const TextMessageSet &textMessages)
{
    TextMessageSet created;
    TextMessageSet updated;
    TextMessageSet old;
    for (const TextMessage &textMessage : textMessages) {
        // Looked up afresh in each turn, since earlier turns change the storage: a comment can
        // find a parent that was stored just before it, and a message that went with an earlier
        // cascade is now created again.
        const TextMessage stored = textMessageByTextMessageId(textMessage.textMessageId());
        if (stored.isNull()) {
            // A refused message is left out of the event and does not stop the rest of the batch.
            if (doCreateTextMessage(textMessage))
                created.insert(textMessage);
        } else if (textMessage.hasSameDatabaseKeysAndParent(stored)) {
            TextMessage oldTextMessage;
            if (doUpdateTextMessage(textMessage, &oldTextMessage)) {
                updated.insert(textMessage);
                old.insert(oldTextMessage);
            }
        } else if (hasStoredSenderAndRoom(textMessage) && hasStoredParent(textMessage, deletionOrder(stored))) {
            // Moved: the old message goes with its cascade, then the new one is stored.
            deleteTextMessageByTextMessageId(textMessage.textMessageId());
            if (doCreateTextMessage(textMessage))
                created.insert(textMessage);
        }
    }
    // The batch is announced after the loop in at most two events, created before updated. Deleted
    // events of moved messages have already gone out during the loop.
    if (!created.isEmpty()) {
        TextMessagesCreatedEngineEvent event(created, false);
        emit engineEvent(event);
    }
    if (!updated.isEmpty()) {
        TextMessagesUpdatedEngineEvent event(updated, old);
        emit engineEvent(event);
    }
}

void TextMessageEngineImpl::deleteTextMessageByTextMessageId(qint64 textMessageId)
{
    deleteTextMessagePartlyByTextMessageId(textMessageId, std::numeric_limits<qsizetype>::max());
}

// Returns how many ids of the order are still to be visited, so a caller can repeat the call until
// it gets 0. With the order 13, 11, 12, 10 and a limit of 2, the first call deletes 13 and 11 and
// returns 2; the next one builds the order 12, 10 and returns 0. A message that is not stored also
// gives 0.
qsizetype TextMessageEngineImpl::deleteTextMessagePartlyByTextMessageId(
    qint64 textMessageId, qsizetype maxDeletions)
{
    TextMessageDao *dao = m_storage->textMessageDao();
    const TextMessage textMessage = dao->selectTextMessageByTextMessageId(textMessageId);
    if (textMessage.isNull()) {
        qCritical() << EngineErrorText::textMessageNotFoundByTextMessageId(textMessageId);
        return 0;
    }
    const QList<qint64> order = deletionOrder(textMessage);
    qsizetype next = 0;
    // The message itself is last and stored, so every call deletes at least one message.
    for (qsizetype deleted = 0; next < order.size() && deleted < std::max<qsizetype>(maxDeletions, 1);
         ++next) {
        const qint64 goingId = order.at(next);
        // A listener of an earlier deletion may have removed a comment already.
        const TextMessage going
            = goingId == textMessageId ? textMessage : dao->selectTextMessageByTextMessageId(goingId);
        if (going.isNull())
            continue;
        // Attachments go while their message is still stored, and through their engine instead of
        // the DAO.
        const AttachmentSet attachments = m_storage->attachmentDao()->selectAttachmentsByTextMessageId(goingId);
        for (const Attachment &attachment : attachments)
            m_engine->attachmentEngine()->deleteAttachmentByAttachmentId(attachment.attachmentId());
        dao->deleteTextMessageByTextMessageId(goingId);
        // Ids skipped above do not use up the limit.
        ++deleted;
        // The event carries the copy read before the deletion, as the message can no longer be
        // selected.
        TextMessageDeletedEngineEvent event(going);
        emit engineEvent(event);
    }
    return order.size() - next;
}

void TextMessageEngineImpl::deleteTextMessagesByUserId(qint64 userId)
{
    // The ids are collected before the first deletion. Answers by other users go with the cascade,
    // and a comment of this user that went with an earlier one is merely logged.
    const FlatSet<qint64> textMessageIds = m_storage->textMessageDao()->selectTextMessageIdsByUserId(userId);
    for (const qint64 textMessageId : textMessageIds)
        deleteTextMessageByTextMessageId(textMessageId);
}

void TextMessageEngineImpl::deleteTextMessagesByRoomId(qint64 roomId)
{
    // Comments removed by an earlier cascade are still visited and only logged.
    const FlatSet<qint64> textMessageIds
        = m_storage->textMessageDao()->selectTextMessageIdToLastModifiedMapByRoomId(roomId).entityIds();
    for (const qint64 textMessageId : textMessageIds)
        deleteTextMessageByTextMessageId(textMessageId);
}

// The range picks the starting messages and does not bound the cascade: comment 25 goes with
// message 10 even if the range ends at 20.
void TextMessageEngineImpl::deleteTextMessagesByRoomIdAndIdRange(qint64 roomId, const EntityIdRange &range)
{
    const FlatSet<qint64> textMessageIds
        = m_storage->textMessageDao()
              ->selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange(roomId, range)
              .entityIds();
    for (const qint64 textMessageId : textMessageIds)
        deleteTextMessageByTextMessageId(textMessageId);
}

} // namespace engine_impl
