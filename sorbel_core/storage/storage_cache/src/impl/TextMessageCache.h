#pragma once

#include "TextMessageDao.h"
#include "impl/DiscussionChartCache.h"
#include "impl/IdToLastModifiedCache.h"
#include "impl/IssueChartCache.h"
#include "impl/SummaryChecksumCache.h"
#include "impl/TextMessageHash.h"
#include "impl/UnreadTextMessagesSummaryCache.h"
#include "impl/UserIdsByRoomIdCache.h"

#include <QByteArray>
#include <QString>

class Storage;

namespace storage_cache_impl {

// The text message table of the caching storage: writes go to the database first and then
// bring the sub-caches up to date; the reads that have a sub-cache are answered from memory
// once loaded, every other read goes to the database. The unread summaries, discussion charts
// and summary checksums are kept across orderly restarts in the storage cache's snapshot.
class TextMessageCache : public TextMessageDao
{
public:
    // textMessageDao is the database's object (not owned); storage is the caching storage,
    // whose membership and room caches some sub-caches consult.
    TextMessageCache(TextMessageDao *textMessageDao, Storage *storage);
    ~TextMessageCache() override;
    TextMessageCache(const TextMessageCache &) = delete;
    TextMessageCache &operator=(const TextMessageCache &) = delete;

    qint64 nextTextMessageId() override;
    void insertTextMessage(const TextMessage &textMessage) override;
    void updateTextMessage(const TextMessage &textMessage) override;
    void deleteTextMessageByTextMessageId(qint64 textMessageId) override;
    void deleteTextMessagesByUserId(qint64 userId) override;
    void deleteTextMessagesByRoomId(qint64 roomId) override;
    void deleteTextMessagesByRoomIdAndIdRange(qint64 roomId, const EntityIdRange &range) override;
    TextMessage selectTextMessageByTextMessageId(qint64 textMessageId) override;
    TextMessage selectLastTextMessageByUserIdAndRoomId(qint64 userId, qint64 roomId) override;
    TextMessage selectLastTopLevelTextMessageByRoomId(qint64 roomId) override;
    TextMessageSet selectTextMessagesByRoomIdsAndTextMessageType(
        const FlatSet<qint64> &roomIds, const TextMessageType &textMessageType) override;
    IssueChart selectTextMessagePropertiesByTextMessageTypeAndRoomIds(
        const IssueChartFilter &filter) override;
    FlatSet<qint64> selectAllTextMessageIds() override;
    FlatSet<qint64> selectTextMessageIdsByUserId(qint64 userId) override;
    FlatSet<qint64> selectTextMessageIdsByUserIdAndRoomId(qint64 userId, qint64 roomId) override;
    TextMessageSet selectTextMessagesByTextMessageIds(const FlatSet<qint64> &textMessageIds) override;
    EntityIdToLastModifiedMap selectTextMessageIdToLastModifiedMapByRoomId(qint64 roomId) override;
    EntityIdToLastModifiedMap selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange(
        qint64 roomId, const EntityIdRange &range) override;
    QByteArray selectTextMessageSummaryChecksumByRoomId(qint64 roomId, int pageSize) override;
    TextMessageSet selectTextMessagesNewerThan(qint64 roomId, qint64 textMessageId, int limit) override;
    TextMessageSet selectDiscussionTextMessagesBefore(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit) override;
    TextMessageSet selectDiscussionTextMessagesAfter(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit) override;
    void visitTextMessagesNewerThan(qint64 roomId, qint64 textMessageId, qint64 belowTextMessageId, int limit,
        const std::function<bool(const TextMessage &)> &visitor) override;
    void visitDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId, qint64 boundaryTextMessageId,
        DiscussionWindowDirection direction, int limit,
        const std::function<bool(const TextMessage &)> &visitor) override;
    qint64 selectTextMessageTextBytesByTextMessageId(qint64 textMessageId) override;
    void visitAdmittedTextMessagesNewerThan(qint64 roomId, qint64 textMessageId, qint64 belowTextMessageId,
        int limit, const TextMessageAdmission &admit,
        const std::function<bool(const TextMessage &)> &visitor) override;
    void visitAdmittedDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId,
        qint64 boundaryTextMessageId, DiscussionWindowDirection direction, int limit,
        const TextMessageAdmission &admit, const std::function<bool(const TextMessage &)> &visitor) override;
    UnreadTextMessagesSummary selectTextMessagePropertiesInRoomsOfUserId(qint64 userId) override;
    void setReadTimestampByTextMessageIds(
        const FlatSet<qint64> &textMessageIds, qint64 readerUserId, qint64 readUtcMillis) override;
    FlatSet<qint64> setReadTimestampByRoomId(
        qint64 roomId, qint64 readerUserId, qint64 readUtcMillis) override;
    FlatSet<qint64> selectSenderUserIdsByRoomId(qint64 roomId) override;
    FlatSet<qint64> selectSenderUserIdsByRoomIdAfter(qint64 roomId, qint64 afterUserId, int limit) override;
    DiscussionChart selectDiscussionChartByRoomId(qint64 roomId) override;
    qint64 selectTextMessageCount() override;
    EntityIdRange selectTopLevelTextMessageIdsByRoomIdAndCreatedTime(
        qint64 roomId, const TimeRange &range) override;

    // Empties every sub-cache.
    void clear();
    // After a membership of the user was added or removed: the user's unread summary is read
    // from the database again on its next use.
    void onMembershipChanged(qint64 userId);
    // The snapshot element: an ArgList of the unread summaries', discussion charts' and
    // summary checksums' blobs.
    QByteArray toByteArray() const;
    // Loads the three persisted sub-caches; false (logged) when the element is refused, in
    // which case the caller clears everything.
    bool fromByteArray(const QByteArray &bytes);
    QString toString() const;

private:
    using TextMessageIdToLastModifiedCache = IdToLastModifiedCache<TextMessage, TextMessageDao,
        &TextMessageDao::selectTextMessageIdToLastModifiedMapByRoomId, &TextMessage::textMessageId>;

    void onInserted(const TextMessage &textMessage);
    void onUpdated(const TextMessage &newTextMessage, const TextMessage &oldTextMessage);
    void onDeleted(const TextMessage &textMessage);
    // After a read mark that failed part-way.
    void forgetReadState();

    TextMessageDao *m_textMessageDao;
    TextMessageHash m_textMessageHash;
    TextMessageIdToLastModifiedCache m_textMessageIdToLastModifiedCache;
    UnreadTextMessagesSummaryCache m_unreadTextMessagesSummaryCache;
    SummaryChecksumCache<TextMessageCache> m_textMessageSummaryChecksumCache;
    UserIdsByRoomIdCache m_userIdsByRoomIdCache;
    DiscussionChartCache m_discussionChartCache;
    IssueChartCache m_issueChartCache;
};

} // namespace storage_cache_impl
