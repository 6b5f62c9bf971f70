#pragma once

#include "DiscussionChart.h"
#include "DiscussionWindowDirection.h"
#include "EntityIdRange.h"
#include "EntityIdToLastModifiedMap.h"
#include "FlatSet.h"
#include "IssueChart.h"
#include "IssueChartFilter.h"
#include "TextMarkupType.h"
#include "TextMessage.h"
#include "TextMessageAdmission.h"
#include "TextMessageProperties.h"
#include "TextMessageSet.h"
#include "TextMessageType.h"
#include "UnreadTextMessagesSummary.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>

// Text messages: writing (with the cascades to comments and attachments), reading,
// synchronisation and read marks.
// Reached through Engine; only the engine creates the implementation.
class TextMessageEngine : public QObject
{
public:
    explicit TextMessageEngine(QObject *parent)
        : QObject(parent)
    { }

    virtual qint64 nextTextMessageId() = 0;
    virtual void createTextMessage(const TextMessage &textMessage) = 0;
    // Returns the id it drew, also when the message was refused.
    virtual qint64 createTextMessage(qint64 userId, qint64 roomId, qint64 parentTextMessageId,
        const TextMessageType &textMessageType, const TextMarkupType &textMarkupType, const QString &text,
        const TextMessageProperties &properties)
        = 0;
    virtual void updateTextMessage(const TextMessage &textMessage) = 0;
    virtual void createOrUpdateTextMessages(const TextMessageSet &textMessages) = 0;
    virtual void deleteTextMessageByTextMessageId(qint64 textMessageId) = 0;
    // The same deletion in parts, for callers that spread a large discussion over several
    // calls: deletes at most maxDeletions of the messages that go (comments before the message
    // they answer, the message itself last), each announced as usual, and returns how many are
    // still to go (0 once the message is gone, or when it was not found).
    virtual qsizetype deleteTextMessagePartlyByTextMessageId(qint64 textMessageId, qsizetype maxDeletions)
        = 0;
    virtual void deleteTextMessagesByUserId(qint64 userId) = 0;
    virtual void deleteTextMessagesByRoomId(qint64 roomId) = 0;
    virtual void deleteTextMessagesByRoomIdAndIdRange(qint64 roomId, const EntityIdRange &range) = 0;
    virtual TextMessage textMessageByTextMessageId(qint64 textMessageId) = 0;
    virtual TextMessage previousTextMessageByTextMessageId(qint64 textMessageId) = 0;
    virtual TextMessage lastTextMessageByRoomId(qint64 roomId) = 0;
    virtual TextMessage lastTextMessageByUserIdAndRoomId(qint64 userId, qint64 roomId) = 0;
    virtual TextMessage lastTopLevelTextMessageByRoomId(qint64 roomId) = 0;
    virtual TextMessage lastTopLevelTextMessageByUserIdAndRoomId(qint64 userId, qint64 roomId) = 0;
    virtual TextMessage lastDiscussionTextMessageByUserId(qint64 userId, qint64 topLevelTextMessageId) = 0;
    virtual TextMessageSet textMessagesByTextMessageIdsAndUserId(
        const FlatSet<qint64> &textMessageIds, qint64 userId)
        = 0;
    virtual TextMessageSet textMessagesByRoomIdsAndTextMessageType(
        const FlatSet<qint64> &roomIds, const TextMessageType &textMessageType)
        = 0;
    virtual IssueChart textMessagePropertiesByTextMessageTypeAndRoomIds(const IssueChartFilter &filter) = 0;
    virtual QList<qint64> meetingTextMessagesByUserId(qint64 userId) = 0;
    virtual EntityIdToLastModifiedMap textMessageIdToLastModifiedMapByRoomIdAndIdRange(
        qint64 roomId, const EntityIdRange &range)
        = 0;
    virtual EntityIdToLastModifiedMap textMessageIdToLastModifiedMapByRoomId(qint64 roomId) = 0;
    virtual DiscussionChart discussionChartByRoomId(qint64 roomId) = 0;
    virtual FlatSet<qint64> discussionTextMessageIdsByTopLevelTextMessageId(qint64 topLevelTextMessageId) = 0;
    virtual FlatSet<qint64> discussionUserIdsByTopLevelTextMessageId(qint64 topLevelTextMessageId) = 0;
    virtual QByteArray textMessageSummaryChecksumByRoomId(qint64 roomId, int pageSize) = 0;
    virtual TextMessageSet textMessagesNewerThan(qint64 roomId, qint64 textMessageId, int limit) = 0;
    virtual TextMessageSet discussionTextMessagesBefore(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit)
        = 0;
    virtual TextMessageSet discussionTextMessagesAfter(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit)
        = 0;
    // Hands the newest `limit` messages of the room above the id and below belowTextMessageId
    // (top-level and discussion alike) to the visitor one at a time, the newest first, in one read of the
    // store that reads each message only once the visitor has returned true for the one before it.
    virtual void visitTextMessagesNewerThan(qint64 roomId, qint64 textMessageId, qint64 belowTextMessageId,
        int limit, const std::function<bool(const TextMessage &)> &visitor)
        = 0;
    // Hands the `limit` messages of the discussion nearest to the boundary id, on the side that the
    // direction names, to the visitor one at a time, the nearest first, in one read of the store that
    // reads each message only once the visitor has returned true for the one before it.
    virtual void visitDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId,
        qint64 boundaryTextMessageId, DiscussionWindowDirection direction, int limit,
        const std::function<bool(const TextMessage &)> &visitor)
        = 0;
    // The bytes of the message's text as stored, known without reading the text; -1 when there
    // is no such message.
    virtual qint64 textMessageTextBytes(qint64 textMessageId) = 0;
    // As visitTextMessagesNewerThan and visitDiscussionTextMessages, but each message is first
    // shown to admit by its id and its text's stored bytes, without being read: the first that
    // admit turns away ends the walk unread (so a large message is never read to be turned away).
    virtual void visitAdmittedTextMessagesNewerThan(qint64 roomId, qint64 textMessageId,
        qint64 belowTextMessageId, int limit, const TextMessageAdmission &admit,
        const std::function<bool(const TextMessage &)> &visitor)
        = 0;
    virtual void visitAdmittedDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId,
        qint64 boundaryTextMessageId, DiscussionWindowDirection direction, int limit,
        const TextMessageAdmission &admit, const std::function<bool(const TextMessage &)> &visitor)
        = 0;
    virtual void setTextMessageReadTimestamps(qint64 readerUserId, const QMap<qint64, qint64> &readTimestamps)
        = 0;
    virtual UnreadTextMessagesSummary textMessagePropertiesInRoomsOfUserId(qint64 userId) = 0;
    virtual void markTextMessagesAsRead(const FlatSet<qint64> &textMessageIds, qint64 readerUserId) = 0;
    virtual void markRoomTextMessagesAsRead(qint64 roomId, qint64 readerUserId) = 0;
    virtual FlatSet<qint64> senderUserIdsByRoomId(qint64 roomId) = 0;
    // The first limit senders of the room, ascending, whose ids are above afterUserId: a slice of
    // senderUserIdsByRoomId that reads no more than its own ids.
    virtual FlatSet<qint64> senderUserIdsByRoomIdAfter(qint64 roomId, qint64 afterUserId, int limit) = 0;
    virtual qint64 textMessageCount() = 0;
};
