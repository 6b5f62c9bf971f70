#pragma once

#include "DiscussionChart.h"
#include "DiscussionWindowDirection.h"
#include "EntityIdRange.h"
#include "EntityIdToLastModifiedMap.h"
#include "FlatSet.h"
#include "IssueChart.h"
#include "IssueChartFilter.h"
#include "TextMessage.h"
#include "TextMessageAdmission.h"
#include "TextMessageSet.h"
#include "TextMessageType.h"
#include "TimeRange.h"
#include "UnreadTextMessagesSummary.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>

// Data access to the text messages of every room: plain messages, issues and meetings, at
// the top level and in discussions. Reads that match nothing give the null message, empty
// sets and maps; updates and deletes that match nothing change nothing. Database failures
// are thrown as DataLayerException.
class TextMessageDao
{
public:
    virtual ~TextMessageDao() = default;

    // A new id from the text-message sequence; the first is 1.
    virtual qint64 nextTextMessageId() = 0;
    virtual void insertTextMessage(const TextMessage &textMessage) = 0;
    // Rewrites every column of the stored message with the same id, read timestamps included.
    virtual void updateTextMessage(const TextMessage &textMessage) = 0;
    virtual void deleteTextMessageByTextMessageId(qint64 textMessageId) = 0;
    virtual void deleteTextMessagesByUserId(qint64 userId) = 0;
    virtual void deleteTextMessagesByRoomId(qint64 roomId) = 0;
    // Deletes the room's messages whose ids lie in the inclusive range.
    virtual void deleteTextMessagesByRoomIdAndIdRange(qint64 roomId, const EntityIdRange &range) = 0;
    virtual TextMessage selectTextMessageByTextMessageId(qint64 textMessageId) = 0;
    // The message with the largest id that the user wrote into the room.
    virtual TextMessage selectLastTextMessageByUserIdAndRoomId(qint64 userId, qint64 roomId) = 0;
    // The top-level message of the room with the largest id.
    virtual TextMessage selectLastTopLevelTextMessageByRoomId(qint64 roomId) = 0;
    virtual TextMessageSet selectTextMessagesByRoomIdsAndTextMessageType(
        const FlatSet<qint64> &roomIds, const TextMessageType &textMessageType)
        = 0;
    // The issues that match the filter, grouped by issue status.
    virtual IssueChart selectTextMessagePropertiesByTextMessageTypeAndRoomIds(const IssueChartFilter &filter)
        = 0;
    virtual FlatSet<qint64> selectAllTextMessageIds() = 0;
    virtual FlatSet<qint64> selectTextMessageIdsByUserId(qint64 userId) = 0;
    virtual FlatSet<qint64> selectTextMessageIdsByUserIdAndRoomId(qint64 userId, qint64 roomId) = 0;
    virtual TextMessageSet selectTextMessagesByTextMessageIds(const FlatSet<qint64> &textMessageIds) = 0;
    virtual EntityIdToLastModifiedMap selectTextMessageIdToLastModifiedMapByRoomId(qint64 roomId) = 0;
    virtual EntityIdToLastModifiedMap selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange(
        qint64 roomId, const EntityIdRange &range)
        = 0;
    // The SHA-1 over the page checksums of the room's id-to-last-modified map.
    virtual QByteArray selectTextMessageSummaryChecksumByRoomId(qint64 roomId, int pageSize) = 0;
    // The newest `limit` messages of the room above the id.
    virtual TextMessageSet selectTextMessagesNewerThan(qint64 roomId, qint64 textMessageId, int limit) = 0;
    // Steps through the newest `limit` messages of the room above the id and below
    // belowTextMessageId, newest first, one row at a time, handing each to the visitor; reading
    // ends as soon as the visitor returns false. The visitor may call this object again, reads
    // included. A read may go on where an earlier one ended by passing the last id it read as
    // belowTextMessageId.
    virtual void visitTextMessagesNewerThan(qint64 roomId, qint64 textMessageId, qint64 belowTextMessageId,
        int limit, const std::function<bool(const TextMessage &)> &visitor)
        = 0;
    // The `limit` messages of the discussion nearest below the id.
    virtual TextMessageSet selectDiscussionTextMessagesBefore(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit)
        = 0;
    // The `limit` messages of the discussion nearest above the id.
    virtual TextMessageSet selectDiscussionTextMessagesAfter(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit)
        = 0;
    // Steps through the `limit` messages of the discussion nearest to the boundary id on the side
    // that the direction names, one row at a time and the nearest first, handing each to the
    // visitor; reading ends as soon as the visitor returns false, so rows past that one are never
    // read. A negative limit reads to the end of the discussion. The visitor may call this object
    // again, reads included.
    virtual void visitDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId,
        qint64 boundaryTextMessageId, DiscussionWindowDirection direction, int limit,
        const std::function<bool(const TextMessage &)> &visitor)
        = 0;
    // The bytes of the message's text as stored (UTF-8), read without the text itself; -1 when
    // there is no such message.
    virtual qint64 selectTextMessageTextBytesByTextMessageId(qint64 textMessageId) = 0;
    // As visitTextMessagesNewerThan, but each message is first shown to admit by its id and its
    // text's bytes, without being read: the first that admit turns away ends the walk unread.
    virtual void visitAdmittedTextMessagesNewerThan(qint64 roomId, qint64 textMessageId,
        qint64 belowTextMessageId, int limit, const TextMessageAdmission &admit,
        const std::function<bool(const TextMessage &)> &visitor)
        = 0;
    // As visitDiscussionTextMessages, but each message is first shown to admit by its id and its
    // text's bytes, without being read: the first that admit turns away ends the walk unread.
    virtual void visitAdmittedDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId,
        qint64 boundaryTextMessageId, DiscussionWindowDirection direction, int limit,
        const TextMessageAdmission &admit, const std::function<bool(const TextMessage &)> &visitor)
        = 0;
    // The messages of the user's rooms that the user has not read, by room.
    virtual UnreadTextMessagesSummary selectTextMessagePropertiesInRoomsOfUserId(qint64 userId) = 0;
    // Records the read time of the reader in each message; the last-modified time stays.
    virtual void setReadTimestampByTextMessageIds(
        const FlatSet<qint64> &textMessageIds, qint64 readerUserId, qint64 readUtcMillis)
        = 0;
    // Marks every message of the room read by the reader; gives the ids that were unread.
    virtual FlatSet<qint64> setReadTimestampByRoomId(qint64 roomId, qint64 readerUserId, qint64 readUtcMillis)
        = 0;
    virtual FlatSet<qint64> selectSenderUserIdsByRoomId(qint64 roomId) = 0;
    // The first limit ids, ascending, of the users who have sent messages into the room whose
    // id is above afterUserId; each costs one step of an index, however many messages its
    // sender wrote or the room holds.
    virtual FlatSet<qint64> selectSenderUserIdsByRoomIdAfter(qint64 roomId, qint64 afterUserId, int limit)
        = 0;
    virtual DiscussionChart selectDiscussionChartByRoomId(qint64 roomId) = 0;
    virtual qint64 selectTextMessageCount() = 0;
    // The ids of the first and the last top-level message created in [from, to).
    virtual EntityIdRange selectTopLevelTextMessageIdsByRoomIdAndCreatedTime(
        qint64 roomId, const TimeRange &range)
        = 0;
};
