#include "impl/TextMessageCache.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace storage_cache_impl {

TextMessageCache::TextMessageCache(TextMessageDao *textMessageDao, Storage *storage)
    : m_textMessageDao(textMessageDao)
    , m_textMessageHash(textMessageDao)
    , m_textMessageIdToLastModifiedCache(textMessageDao)
    , m_unreadTextMessagesSummaryCache(textMessageDao, storage)
    , m_textMessageSummaryChecksumCache(this)
    , m_userIdsByRoomIdCache(textMessageDao)
    , m_discussionChartCache(textMessageDao)
    , m_issueChartCache(textMessageDao, storage)
{ }

TextMessageCache::~TextMessageCache() = default;

qint64 TextMessageCache::nextTextMessageId()
{
    return m_textMessageDao->nextTextMessageId();
}

void TextMessageCache::insertTextMessage(const TextMessage &textMessage)
{
    if (!m_textMessageDao->selectTextMessageByTextMessageId(textMessage.textMessageId()).isNull()) {
        qCritical() << "TextMessage already exists in database.";
        return;
    }
    m_textMessageDao->insertTextMessage(textMessage);
    try {
        const TextMessage storedTextMessage
            = m_textMessageDao->selectTextMessageByTextMessageId(textMessage.textMessageId());
        if (storedTextMessage.isNull()) {
            qCritical() << "Could not insert TextMessage into database";
            return;
        }
        // The caches follow what the database holds, which is the given message unless the
        // database changed it on the way.
        onInserted(storedTextMessage);
    } catch (...) {
        // The database holds the write, but a read that the upkeep of the sub-caches needs
        // has failed: rather than stay behind the database, every sub-cache starts afresh.
        clear();
        throw;
    }
}

void TextMessageCache::updateTextMessage(const TextMessage &textMessage)
{
    const TextMessage oldTextMessage
        = m_textMessageDao->selectTextMessageByTextMessageId(textMessage.textMessageId());
    if (oldTextMessage.isNull()) {
        qCritical() << "TextMessage not found in database.";
        return;
    }
    m_textMessageDao->updateTextMessage(textMessage);
    try {
        const TextMessage storedTextMessage
            = m_textMessageDao->selectTextMessageByTextMessageId(textMessage.textMessageId());
        if (storedTextMessage != textMessage) {
            qCritical() << "Could not update TextMessage in database.";
            // The update has run all the same, so the database no longer holds the old message:
            // the caches take what it holds now rather than keep the old one.
            if (storedTextMessage.isNull())
                onDeleted(oldTextMessage);
            else
                onUpdated(storedTextMessage, oldTextMessage);
            return;
        }
        onUpdated(textMessage, oldTextMessage);
    } catch (...) {
        // The database holds the write, but a read that the upkeep of the sub-caches needs
        // has failed: rather than stay behind the database, every sub-cache starts afresh.
        clear();
        throw;
    }
}

void TextMessageCache::deleteTextMessageByTextMessageId(qint64 textMessageId)
{
    const TextMessage oldTextMessage = m_textMessageDao->selectTextMessageByTextMessageId(textMessageId);
    if (oldTextMessage.isNull()) {
        qCritical() << "TextMessage not found in database.";
        return;
    }
    m_textMessageDao->deleteTextMessageByTextMessageId(textMessageId);
    onDeleted(oldTextMessage);
}

void TextMessageCache::deleteTextMessagesByUserId(qint64 userId)
{
    clear();
    m_textMessageDao->deleteTextMessagesByUserId(userId);
}

void TextMessageCache::deleteTextMessagesByRoomId(qint64 roomId)
{
    clear();
    m_textMessageDao->deleteTextMessagesByRoomId(roomId);
}

void TextMessageCache::deleteTextMessagesByRoomIdAndIdRange(qint64 roomId, const EntityIdRange &range)
{
    clear();
    m_textMessageDao->deleteTextMessagesByRoomIdAndIdRange(roomId, range);
}

TextMessage TextMessageCache::selectTextMessageByTextMessageId(qint64 textMessageId)
{
    return m_textMessageHash.textMessage(textMessageId);
}

TextMessage TextMessageCache::selectLastTextMessageByUserIdAndRoomId(qint64 userId, qint64 roomId)
{
    return m_textMessageDao->selectLastTextMessageByUserIdAndRoomId(userId, roomId);
}

TextMessage TextMessageCache::selectLastTopLevelTextMessageByRoomId(qint64 roomId)
{
    return m_textMessageDao->selectLastTopLevelTextMessageByRoomId(roomId);
}

TextMessageSet TextMessageCache::selectTextMessagesByRoomIdsAndTextMessageType(
    const FlatSet<qint64> &roomIds, const TextMessageType &textMessageType)
{
    return m_textMessageDao->selectTextMessagesByRoomIdsAndTextMessageType(roomIds, textMessageType);
}

IssueChart TextMessageCache::selectTextMessagePropertiesByTextMessageTypeAndRoomIds(
    const IssueChartFilter &filter)
{
    return m_issueChartCache.chart(filter);
}

FlatSet<qint64> TextMessageCache::selectAllTextMessageIds()
{
    return m_textMessageDao->selectAllTextMessageIds();
}

FlatSet<qint64> TextMessageCache::selectTextMessageIdsByUserId(qint64 userId)
{
    return m_textMessageDao->selectTextMessageIdsByUserId(userId);
}

FlatSet<qint64> TextMessageCache::selectTextMessageIdsByUserIdAndRoomId(qint64 userId, qint64 roomId)
{
    return m_textMessageDao->selectTextMessageIdsByUserIdAndRoomId(userId, roomId);
}

TextMessageSet TextMessageCache::selectTextMessagesByTextMessageIds(const FlatSet<qint64> &textMessageIds)
{
    return m_textMessageHash.textMessages(textMessageIds);
}

EntityIdToLastModifiedMap TextMessageCache::selectTextMessageIdToLastModifiedMapByRoomId(qint64 roomId)
{
    return m_textMessageIdToLastModifiedCache.mapByRoomId(roomId);
}

EntityIdToLastModifiedMap TextMessageCache::selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange(
    qint64 roomId, const EntityIdRange &range)
{
    return m_textMessageIdToLastModifiedCache.mapByRoomIdAndIdRange(roomId, range);
}

QByteArray TextMessageCache::selectTextMessageSummaryChecksumByRoomId(qint64 roomId, int pageSize)
{
    return m_textMessageSummaryChecksumCache.checksum(roomId, pageSize);
}

TextMessageSet TextMessageCache::selectTextMessagesNewerThan(qint64 roomId, qint64 textMessageId, int limit)
{
    return m_textMessageDao->selectTextMessagesNewerThan(roomId, textMessageId, limit);
}

TextMessageSet TextMessageCache::selectDiscussionTextMessagesBefore(
    qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit)
{
    return m_textMessageDao->selectDiscussionTextMessagesBefore(
        roomId, parentTextMessageId, textMessageId, limit);
}

TextMessageSet TextMessageCache::selectDiscussionTextMessagesAfter(
    qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit)
{
    return m_textMessageDao->selectDiscussionTextMessagesAfter(
        roomId, parentTextMessageId, textMessageId, limit);
}

void TextMessageCache::visitTextMessagesNewerThan(qint64 roomId, qint64 textMessageId,
    qint64 belowTextMessageId, int limit, const std::function<bool(const TextMessage &)> &visitor)
{
    m_textMessageDao->visitTextMessagesNewerThan(roomId, textMessageId, belowTextMessageId, limit, visitor);
}

void TextMessageCache::visitDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId,
    qint64 boundaryTextMessageId, DiscussionWindowDirection direction, int limit,
    const std::function<bool(const TextMessage &)> &visitor)
{
    m_textMessageDao->visitDiscussionTextMessages(
        roomId, parentTextMessageId, boundaryTextMessageId, direction, limit, visitor);
}

qint64 TextMessageCache::selectTextMessageTextBytesByTextMessageId(qint64 textMessageId)
{
    return m_textMessageDao->selectTextMessageTextBytesByTextMessageId(textMessageId);
}

void TextMessageCache::visitAdmittedTextMessagesNewerThan(qint64 roomId, qint64 textMessageId,
    qint64 belowTextMessageId, int limit, const TextMessageAdmission &admit,
    const std::function<bool(const TextMessage &)> &visitor)
{
    m_textMessageDao->visitAdmittedTextMessagesNewerThan(
        roomId, textMessageId, belowTextMessageId, limit, admit, visitor);
}

void TextMessageCache::visitAdmittedDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId,
    qint64 boundaryTextMessageId, DiscussionWindowDirection direction, int limit,
    const TextMessageAdmission &admit, const std::function<bool(const TextMessage &)> &visitor)
{
    m_textMessageDao->visitAdmittedDiscussionTextMessages(
        roomId, parentTextMessageId, boundaryTextMessageId, direction, limit, admit, visitor);
}

UnreadTextMessagesSummary TextMessageCache::selectTextMessagePropertiesInRoomsOfUserId(qint64 userId)
{
    return m_unreadTextMessagesSummaryCache.summaryByUserId(userId);
}

void TextMessageCache::setReadTimestampByTextMessageIds(
    const FlatSet<qint64> &textMessageIds, qint64 readerUserId, qint64 readUtcMillis)
{
    try {
        m_textMessageDao->setReadTimestampByTextMessageIds(textMessageIds, readerUserId, readUtcMillis);
    } catch (...) {
        forgetReadState();
        throw;
    }
    // Only the messages' read timestamps change, never their last-modified times: the maps,
    // checksums, senders and charts stay valid, but any cached message may be stale.
    m_textMessageHash.clear();
    m_unreadTextMessagesSummaryCache.onTextMessagesMarkedAsRead(readerUserId, textMessageIds);
}

FlatSet<qint64> TextMessageCache::setReadTimestampByRoomId(
    qint64 roomId, qint64 readerUserId, qint64 readUtcMillis)
{
    FlatSet<qint64> changedTextMessageIds;
    try {
        changedTextMessageIds
            = m_textMessageDao->setReadTimestampByRoomId(roomId, readerUserId, readUtcMillis);
    } catch (...) {
        forgetReadState();
        throw;
    }
    m_textMessageHash.clear();
    m_unreadTextMessagesSummaryCache.onRoomMarkedAsRead(readerUserId, roomId);
    return changedTextMessageIds;
}

FlatSet<qint64> TextMessageCache::selectSenderUserIdsByRoomId(qint64 roomId)
{
    return m_userIdsByRoomIdCache.userIdsByRoomId(roomId);
}

FlatSet<qint64> TextMessageCache::selectSenderUserIdsByRoomIdAfter(
    qint64 roomId, qint64 afterUserId, int limit)
{
    return m_userIdsByRoomIdCache.userIdsByRoomIdAfter(roomId, afterUserId, limit);
}

DiscussionChart TextMessageCache::selectDiscussionChartByRoomId(qint64 roomId)
{
    return m_discussionChartCache.chartByRoomId(roomId);
}

qint64 TextMessageCache::selectTextMessageCount()
{
    return m_textMessageDao->selectTextMessageCount();
}

EntityIdRange TextMessageCache::selectTopLevelTextMessageIdsByRoomIdAndCreatedTime(
    qint64 roomId, const TimeRange &range)
{
    return m_textMessageDao->selectTopLevelTextMessageIdsByRoomIdAndCreatedTime(roomId, range);
}

void TextMessageCache::forgetReadState()
{
    // A read mark that failed part-way has stamped the messages before the failure, and those
    // stamps are committed with the turn: the cached messages and unread ids can no longer be
    // trusted, so they are read again from the database.
    m_textMessageHash.clear();
    m_unreadTextMessagesSummaryCache.clear();
}

void TextMessageCache::onMembershipChanged(qint64 userId)
{
    m_unreadTextMessagesSummaryCache.forgetUser(userId);
}

void TextMessageCache::clear()
{
    m_textMessageHash.clear();
    m_textMessageIdToLastModifiedCache.clear();
    m_unreadTextMessagesSummaryCache.clear();
    m_textMessageSummaryChecksumCache.clear();
    m_userIdsByRoomIdCache.clear();
    m_discussionChartCache.clear();
    m_issueChartCache.clear();
}

QByteArray TextMessageCache::toByteArray() const
{
    ArgList list;
    list.appendByteArray(m_unreadTextMessagesSummaryCache.toByteArray());
    list.appendByteArray(m_discussionChartCache.toByteArray());
    list.appendByteArray(m_textMessageSummaryChecksumCache.toByteArray());
    return list.toByteArray();
}

bool TextMessageCache::fromByteArray(const QByteArray &bytes)
{
    ArgReader reader(bytes);
    if (!m_unreadTextMessagesSummaryCache.fromByteArray(reader.readByteArray()))
        return false;
    if (!m_discussionChartCache.fromByteArray(reader.readByteArray()))
        return false;
    if (!m_textMessageSummaryChecksumCache.fromByteArray(reader.readByteArray()))
        return false;
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    return true;
}

QString TextMessageCache::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add("m_textMessageHash.size()", QString::number(m_textMessageHash.size()));
    builder.add("m_textMessageIdToLastModifiedCache.size()",
        QString::number(m_textMessageIdToLastModifiedCache.size()));
    builder.add(
        "m_unreadTextMessagesSummaryCache.size()", QString::number(m_unreadTextMessagesSummaryCache.size()));
    builder.add("m_textMessageSummaryChecksumCache.size()",
        QString::number(m_textMessageSummaryChecksumCache.size()));
    builder.add("m_userIdsByRoomIdCache.size()", QString::number(m_userIdsByRoomIdCache.size()));
    builder.add("m_discussionChartCache.size()", QString::number(m_discussionChartCache.size()));
    builder.add("m_issueChartCache.size()", QString::number(m_issueChartCache.size()));
    return builder.toString();
}

void TextMessageCache::onInserted(const TextMessage &textMessage)
{
    // The unread summaries come before the id-to-last-modified maps.
    m_textMessageHash.remove(textMessage);
    m_unreadTextMessagesSummaryCache.onInserted(textMessage);
    m_textMessageIdToLastModifiedCache.onInserted(textMessage);
    m_textMessageSummaryChecksumCache.onInserted(textMessage);
    m_userIdsByRoomIdCache.onInserted(textMessage);
    m_discussionChartCache.onInserted(textMessage);
    m_issueChartCache.onInserted(textMessage);
}

void TextMessageCache::onUpdated(const TextMessage &newTextMessage, const TextMessage &oldTextMessage)
{
    m_textMessageHash.remove(newTextMessage, oldTextMessage);
    m_unreadTextMessagesSummaryCache.onUpdated(newTextMessage, oldTextMessage);
    m_textMessageIdToLastModifiedCache.onUpdated(newTextMessage, oldTextMessage);
    m_textMessageSummaryChecksumCache.onUpdated(newTextMessage, oldTextMessage);
    m_userIdsByRoomIdCache.onUpdated(newTextMessage, oldTextMessage);
    m_discussionChartCache.onUpdated(newTextMessage, oldTextMessage);
    m_issueChartCache.onUpdated(newTextMessage, oldTextMessage);
}

void TextMessageCache::onDeleted(const TextMessage &textMessage)
{
    m_textMessageHash.remove(textMessage);
    m_unreadTextMessagesSummaryCache.onDeleted(textMessage);
    m_textMessageIdToLastModifiedCache.onDeleted(textMessage);
    m_textMessageSummaryChecksumCache.onDeleted(textMessage);
    m_userIdsByRoomIdCache.onDeleted(textMessage);
    m_discussionChartCache.onDeleted(textMessage);
    m_issueChartCache.onDeleted(textMessage);
}

} // namespace storage_cache_impl
