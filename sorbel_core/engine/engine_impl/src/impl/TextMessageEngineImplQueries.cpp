/*
 * Answers questions about stored text messages and records who has read them. Many reads pass
 * straight to the message DAO; others combine it with the user's rooms, or walk a set of ids and
 * load the messages one by one. Read marks take two paths. setTextMessageReadTimestamps rewrites
 * single messages with given times and emits an updated event with old and new versions, while the
 * two mark...AsRead methods let the DAO set the current time in bulk, pass the ids to the local
 * data item engine and emit an event that names just the reader.
 */
#include "TextMessageEngineImpl.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "LocalDataItemEngine.h"
#include "RoomEngine.h"
#include "Storage.h"
#include "TextMessageDao.h"
#include "TextMessagesMarkedAsReadEngineEvent.h"
#include "TextMessagesUpdatedEngineEvent.h"
#include "UserToRoomRelationEngine.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>

namespace engine_impl {

// The result is a null message if the id is not stored, so callers test isNull() before using it.
TextMessage TextMessageEngineImpl::textMessageByTextMessageId(qint64 textMessageId)
{
    return m_storage->textMessageDao()->selectTextMessageByTextMessageId(textMessageId);
}

// Steps back by one entry in the room's map of ids. In a room with the messages 4, 7 and 9, the
// one before 9 is 7, and 4 has none, which gives a null message. Comments are not filtered out, so
// the result may be one.
TextMessage TextMessageEngineImpl::previousTextMessageByTextMessageId(qint64 textMessageId)
{
    TextMessageDao *dao = m_storage->textMessageDao();
    const TextMessage textMessage = dao->selectTextMessageByTextMessageId(textMessageId);
    if (textMessage.isNull())
        return TextMessage();
    const EntityIdToLastModifiedMap map = textMessageIdToLastModifiedMapByRoomId(textMessage.roomId());
    if (map.isEmpty())
        return TextMessage();
    // An id missing from the map counts as the room's end.
    auto position = map.constFind(textMessageId);
    // The first entry has no predecessor, and an iterator must not be moved before the beginning.
    if (position == map.constBegin())
        return TextMessage();
    // From the end position this step lands on the last entry, so an id missing from the map
    // yields the room's last message.
    --position;
    return dao->selectTextMessageByTextMessageId(position.key());
}

TextMessage TextMessageEngineImpl::lastTextMessageByRoomId(qint64 roomId)
{
    // This relies on a limit of 1 keeping the newest message above id 0, not the oldest.
    const TextMessageSet newest = m_storage->textMessageDao()->selectTextMessagesNewerThan(roomId, 0, 1);
    return newest.isEmpty() ? TextMessage() : newest.at(newest.size() - 1);
}

TextMessage TextMessageEngineImpl::lastTextMessageByUserIdAndRoomId(qint64 userId, qint64 roomId)
{
    return m_storage->textMessageDao()->selectLastTextMessageByUserIdAndRoomId(userId, roomId);
}

TextMessage TextMessageEngineImpl::lastTopLevelTextMessageByRoomId(qint64 roomId)
{
    return m_storage->textMessageDao()->selectLastTopLevelTextMessageByRoomId(roomId);
}

TextMessage TextMessageEngineImpl::lastTopLevelTextMessageByUserIdAndRoomId(qint64 userId, qint64 roomId)
{
    // The ids include the user's comments, so the walk goes from the highest id down and stops at
    // the first top-level message. With ids 3, 8 and 12, where 12 is a comment, the result is 8.
    // Each step loads one message, so a long run of recent comments costs as many lookups.
    const FlatSet<qint64> ids
        = m_storage->textMessageDao()->selectTextMessageIdsByUserIdAndRoomId(userId, roomId);
    // Both ends must belong to the same list, so this loop depends on values() returning a
    // reference and not a copy.
    for (auto it = ids.values().crbegin(); it != ids.values().crend(); ++it) {
        const TextMessage textMessage = textMessageByTextMessageId(*it);
        if (!textMessage.isNull() && !textMessage.isDiscussionTextMessage())
            return textMessage;
    }
    return TextMessage();
}

TextMessage TextMessageEngineImpl::lastDiscussionTextMessageByUserId(
    qint64 userId, qint64 topLevelTextMessageId)
{
    // The thread: its comments and the top-level message itself.
    FlatSet<qint64> ids = discussionTextMessageIdsByTopLevelTextMessageId(topLevelTextMessageId);
    // An id that is not stored or names a comment gives an empty set above, which leaves this id
    // as the sole candidate.
    ids.insert(topLevelTextMessageId);
    for (auto it = ids.values().crbegin(); it != ids.values().crend(); ++it) {
        const TextMessage textMessage = textMessageByTextMessageId(*it);
        // Ids are tried from the highest down, so the top-level message itself is the answer when
        // the user wrote it and has no comment with a higher id.
        if (!textMessage.isNull() && textMessage.userId() == userId)
            return textMessage;
    }
    return TextMessage();
}

TextMessageSet TextMessageEngineImpl::textMessagesByTextMessageIdsAndUserId(
    const FlatSet<qint64> &textMessageIds, qint64 userId)
{
    // The result can be smaller than the set asked for, and the caller cannot tell whether a
    // message is not stored or lies in a room the user is not in.
    const TextMessageSet found
        = m_storage->textMessageDao()->selectTextMessagesByTextMessageIds(textMessageIds);
    const FlatSet<qint64> roomIds = m_engine->userToRoomRelationEngine()->roomIdsByUserId(userId);
    // Messages of rooms the user is not in are left out without a word.
    QList<TextMessage> visible;
    for (const TextMessage &textMessage : found) {
        if (roomIds.contains(textMessage.roomId()))
            visible.append(textMessage);
    }
    return TextMessageSet(visible);
}

TextMessageSet TextMessageEngineImpl::textMessagesByRoomIdsAndTextMessageType(
    const FlatSet<qint64> &roomIds, const TextMessageType &textMessageType)
{
    return m_storage->textMessageDao()->selectTextMessagesByRoomIdsAndTextMessageType(
        roomIds, textMessageType);
}

IssueChart TextMessageEngineImpl::textMessagePropertiesByTextMessageTypeAndRoomIds(
    const IssueChartFilter &filter)
{
    return m_storage->textMessageDao()->selectTextMessagePropertiesByTextMessageTypeAndRoomIds(filter);
}

// Returns ids in the order of the meetings' start times, which is why the result is a list and not
// a FlatSet.
QList<qint64> TextMessageEngineImpl::meetingTextMessagesByUserId(qint64 userId)
{
    const FlatSet<qint64> roomIds = m_engine->roomEngine()->roomsByUserId(userId).roomIds();
    QList<TextMessage> meetings
        = m_storage->textMessageDao()
              ->selectTextMessagesByRoomIdsAndTextMessageType(roomIds, TextMessageType::Meeting)
              .textMessages();
    // Sorting is stable, so meetings that start together keep their order from the set: if 5, 6
    // and 7 start at 200, 100 and 200, the result is 6, 5, 7.
    std::stable_sort(meetings.begin(), meetings.end(), [](const TextMessage &a, const TextMessage &b) {
        return a.properties().m_dateTimeDuration.dateTimeUtcMillis()
            < b.properties().m_dateTimeDuration.dateTimeUtcMillis();
    });
    QList<qint64> ids;
    ids.reserve(meetings.size());
    for (const TextMessage &meeting : meetings)
        ids.append(meeting.textMessageId());
    return ids;
}

EntityIdToLastModifiedMap TextMessageEngineImpl::textMessageIdToLastModifiedMapByRoomIdAndIdRange(
    qint64 roomId, const EntityIdRange &range)
{
    return m_storage->textMessageDao()->selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange(roomId, range);
}

EntityIdToLastModifiedMap TextMessageEngineImpl::textMessageIdToLastModifiedMapByRoomId(qint64 roomId)
{
    return m_storage->textMessageDao()->selectTextMessageIdToLastModifiedMapByRoomId(roomId);
}

DiscussionChart TextMessageEngineImpl::discussionChartByRoomId(qint64 roomId)
{
    return m_storage->textMessageDao()->selectDiscussionChartByRoomId(roomId);
}

FlatSet<qint64> TextMessageEngineImpl::discussionTextMessageIdsByTopLevelTextMessageId(
    qint64 topLevelTextMessageId)
{
    // The message is loaded first because the chart is selected by room and the caller gives just
    // the message id. It also allows the check that the id is a top-level one.
    const TextMessage textMessage = textMessageByTextMessageId(topLevelTextMessageId);
    if (textMessage.isNull()) {
        qCritical() << EngineErrorText::textMessageNotFoundByTextMessageId(topLevelTextMessageId);
        return FlatSet<qint64>();
    }
    // Both refusals log and return an empty set. A message without comments can give an empty set
    // too, but without a log entry.
    if (textMessage.isDiscussionTextMessage()) {
        qCritical() << EngineErrorText::topLevelTextMessageExpected(topLevelTextMessageId);
        return FlatSet<qint64>();
    }
    return discussionChartByRoomId(textMessage.roomId())
        .discussionTextMessageIdsByTopLevelTextMessageId(topLevelTextMessageId);
}

// Collects the authors of the comments, each once: comments by users 3, 5 and 3 give 3 and 5. The
// author of the top-level message is in the set only if he also commented.
FlatSet<qint64> TextMessageEngineImpl::discussionUserIdsByTopLevelTextMessageId(qint64 topLevelTextMessageId)
{
    FlatSet<qint64> userIds;
    const FlatSet<qint64> discussionIds
        = discussionTextMessageIdsByTopLevelTextMessageId(topLevelTextMessageId);
    for (const qint64 discussionId : discussionIds) {
        const TextMessage textMessage = textMessageByTextMessageId(discussionId);
        // One id without a stored message is logged and skipped, so the other authors are still
        // returned.
        if (textMessage.isNull()) {
            qCritical() << EngineErrorText::textMessageNotFoundByTextMessageId(discussionId);
            continue;
        }
        userIds.insert(textMessage.userId());
    }
    return userIds;
}

QByteArray TextMessageEngineImpl::textMessageSummaryChecksumByRoomId(qint64 roomId, int pageSize)
{
    return m_storage->textMessageDao()->selectTextMessageSummaryChecksumByRoomId(roomId, pageSize);
}

TextMessageSet TextMessageEngineImpl::textMessagesNewerThan(qint64 roomId, qint64 textMessageId, int limit)
{
    return m_storage->textMessageDao()->selectTextMessagesNewerThan(roomId, textMessageId, limit);
}

TextMessageSet TextMessageEngineImpl::discussionTextMessagesBefore(
    qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit)
{
    return m_storage->textMessageDao()->selectDiscussionTextMessagesBefore(
        roomId, parentTextMessageId, textMessageId, limit);
}

TextMessageSet TextMessageEngineImpl::discussionTextMessagesAfter(
    qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit)
{
    return m_storage->textMessageDao()->selectDiscussionTextMessagesAfter(
        roomId, parentTextMessageId, textMessageId, limit);
}

// The caller receives the messages through the visitor alone, unlike textMessagesNewerThan, which
// returns them as one set.
void TextMessageEngineImpl::visitTextMessagesNewerThan(qint64 roomId, qint64 textMessageId,
    qint64 belowTextMessageId, int limit, const std::function<bool(const TextMessage &)> &visitor)
{
    m_storage->textMessageDao()->visitTextMessagesNewerThan(
        roomId, textMessageId, belowTextMessageId, limit, visitor);
}

void TextMessageEngineImpl::visitDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId,
    qint64 boundaryTextMessageId, DiscussionWindowDirection direction, int limit,
    const std::function<bool(const TextMessage &)> &visitor)
{
    m_storage->textMessageDao()->visitDiscussionTextMessages(
        roomId, parentTextMessageId, boundaryTextMessageId, direction, limit, visitor);
}

qint64 TextMessageEngineImpl::textMessageTextBytes(qint64 textMessageId)
{
    return m_storage->textMessageDao()->selectTextMessageTextBytesByTextMessageId(textMessageId);
}

// The admission is handed down to the DAO with the visitor, so nothing is filtered at this level.
void TextMessageEngineImpl::visitAdmittedTextMessagesNewerThan(qint64 roomId, qint64 textMessageId,
    qint64 belowTextMessageId, int limit, const TextMessageAdmission &admit,
    const std::function<bool(const TextMessage &)> &visitor)
{
    m_storage->textMessageDao()->visitAdmittedTextMessagesNewerThan(
        roomId, textMessageId, belowTextMessageId, limit, admit, visitor);
}

void TextMessageEngineImpl::visitAdmittedDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId,
    qint64 boundaryTextMessageId, DiscussionWindowDirection direction, int limit,
    const TextMessageAdmission &admit, const std::function<bool(const TextMessage &)> &visitor)
{
    m_storage->textMessageDao()->visitAdmittedDiscussionTextMessages(
        roomId, parentTextMessageId, boundaryTextMessageId, direction, limit, admit, visitor);
}

// Stores the given read times of one reader, keyed by message id. Entries that cannot be applied
// are logged and skipped while the others go on, and all changes are announced in one event.
void TextMessageEngineImpl::setTextMessageReadTimestamps(
    qint64 readerUserId, const QMap<qint64, qint64> &readTimestamps)
{
    TextMessageDao *dao = m_storage->textMessageDao();
    // The reader's rooms are read once, before the loop, and serve for all entries.
    const FlatSet<qint64> roomIds = m_engine->userToRoomRelationEngine()->roomIdsByUserId(readerUserId);
    TextMessageSet changed;
    TextMessageSet old;
    for (auto it = readTimestamps.constBegin(); it != readTimestamps.constEnd(); ++it) {
        const TextMessage textMessage = dao->selectTextMessageByTextMessageId(it.key());
        if (textMessage.isNull()) {
            qCritical() << EngineErrorText::textMessageNotFoundByTextMessageId(it.key());
            continue;
        }
        if (!roomIds.contains(textMessage.roomId())) {
            qCritical()
                << "Cannot set read timestamp because the reader is not related to the room in which the "
                   "text message is located.";
            continue;
        }
        // A time from the future reads as now; none before the epoch.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // With a current time of 1000, a given 5000 becomes 1000, 400 stays 400 and -7 becomes 0.
        qint64 readUtcMillis = qMin(it.value(), now);
        if (readUtcMillis < 1)
            readUtcMillis = 0;
        // A mark that changes nothing is neither written nor announced again.
        const auto stored = textMessage.properties().m_textMessageReadTimestamps.constFind(readerUserId);
        // Only an equal mark is skipped. An earlier time than the stored one is written too, so a
        // mark can move back, and a first mark of 0 is stored because having no mark differs from
        // having one at 0.
        if (stored != textMessage.properties().m_textMessageReadTimestamps.constEnd()
            && *stored == readUtcMillis)
            continue;
        // The change is made on a copy, since the event below needs the message as it was.
        TextMessage stamped = textMessage;
        TextMessageProperties properties = stamped.properties();
        properties.m_textMessageReadTimestamps.insert(readerUserId, readUtcMillis);
        stamped.setProperties(properties);
        // A read mark counts as a change of the message. The time is the current one, even if the
        // read time lies further back.
        stamped.setLastModifiedUtcMillis(now);
        dao->updateTextMessage(stamped);
        // Both sets are filled in the same turn, so each changed message has its old version in
        // the event.
        changed.insert(stamped);
        old.insert(textMessage);
    }
    // If each entry was skipped, no event goes out.
    if (changed.isEmpty())
        return;
    TextMessagesUpdatedEngineEvent event(changed, old);
    emit engineEvent(event);
}

UnreadTextMessagesSummary TextMessageEngineImpl::textMessagePropertiesInRoomsOfUserId(qint64 userId)
{
    return m_storage->textMessageDao()->selectTextMessagePropertiesInRoomsOfUserId(userId);
}

void TextMessageEngineImpl::markTextMessagesAsRead(const FlatSet<qint64> &textMessageIds, qint64 readerUserId)
{
    // One clock reading is used for the DAO and the local data items, so both hold the same time
    // for a message.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_storage->textMessageDao()->setReadTimestampByTextMessageIds(textMessageIds, readerUserId, now);
    // The ids go on as they were given, whereas markRoomTextMessagesAsRead passes on just those
    // its DAO call returned.
    m_engine->localDataItemEngine()->createTextMessagesReadTimestamps(textMessageIds.values(), now);
    // The event names the reader but no messages, so a listener that needs the ids has to find
    // them itself.
    TextMessagesMarkedAsReadEngineEvent event(readerUserId);
    emit engineEvent(event);
}

void TextMessageEngineImpl::markRoomTextMessagesAsRead(qint64 roomId, qint64 readerUserId)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The DAO picks the messages from the room and returns ids, and these are the ones recorded as
    // local data items below. They cannot be worked out afterwards, as the marks are set by then.
    const FlatSet<qint64> newlyRead
        = m_storage->textMessageDao()->setReadTimestampByRoomId(roomId, readerUserId, now);
    m_engine->localDataItemEngine()->createTextMessagesReadTimestamps(newlyRead.values(), now);
    // Announced also when nothing was unread.
    TextMessagesMarkedAsReadEngineEvent event(readerUserId);
    emit engineEvent(event);
}

FlatSet<qint64> TextMessageEngineImpl::senderUserIdsByRoomId(qint64 roomId)
{
    return m_storage->textMessageDao()->selectSenderUserIdsByRoomId(roomId);
}

FlatSet<qint64> TextMessageEngineImpl::senderUserIdsByRoomIdAfter(
    qint64 roomId, qint64 afterUserId, int limit)
{
    return m_storage->textMessageDao()->selectSenderUserIdsByRoomIdAfter(roomId, afterUserId, limit);
}

qint64 TextMessageEngineImpl::textMessageCount()
{
    return m_storage->textMessageDao()->selectTextMessageCount();
}

} // namespace engine_impl
