#pragma once

#include "TextMessageEngine.h"

#include <QList>

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

// Writing (with the cascades to comments and attachments) is in TextMessageEngineImpl.cpp;
// reading, synchronisation and read marks in TextMessageEngineImplQueries.cpp.
class TextMessageEngineImpl : public TextMessageEngine
{
    Q_OBJECT

public:
    // The engine becomes the parent; neither pointer is owned.
    TextMessageEngineImpl(Storage *storage, Engine *engine);

    qint64 nextTextMessageId() override;
    void createTextMessage(const TextMessage &textMessage) override;
    qint64 createTextMessage(qint64 userId, qint64 roomId, qint64 parentTextMessageId,
        const TextMessageType &textMessageType, const TextMarkupType &textMarkupType, const QString &text,
        const TextMessageProperties &properties) override;
    void updateTextMessage(const TextMessage &textMessage) override;
    void createOrUpdateTextMessages(const TextMessageSet &textMessages) override;
    void deleteTextMessageByTextMessageId(qint64 textMessageId) override;
    qsizetype deleteTextMessagePartlyByTextMessageId(qint64 textMessageId, qsizetype maxDeletions) override;
    void deleteTextMessagesByUserId(qint64 userId) override;
    void deleteTextMessagesByRoomId(qint64 roomId) override;
    void deleteTextMessagesByRoomIdAndIdRange(qint64 roomId, const EntityIdRange &range) override;

    TextMessage textMessageByTextMessageId(qint64 textMessageId) override;
    TextMessage previousTextMessageByTextMessageId(qint64 textMessageId) override;
    TextMessage lastTextMessageByRoomId(qint64 roomId) override;
    TextMessage lastTextMessageByUserIdAndRoomId(qint64 userId, qint64 roomId) override;
    TextMessage lastTopLevelTextMessageByRoomId(qint64 roomId) override;
    TextMessage lastTopLevelTextMessageByUserIdAndRoomId(qint64 userId, qint64 roomId) override;
    TextMessage lastDiscussionTextMessageByUserId(qint64 userId, qint64 topLevelTextMessageId) override;
    TextMessageSet textMessagesByTextMessageIdsAndUserId(
        const FlatSet<qint64> &textMessageIds, qint64 userId) override;
    TextMessageSet textMessagesByRoomIdsAndTextMessageType(
        const FlatSet<qint64> &roomIds, const TextMessageType &textMessageType) override;
    IssueChart textMessagePropertiesByTextMessageTypeAndRoomIds(const IssueChartFilter &filter) override;
    QList<qint64> meetingTextMessagesByUserId(qint64 userId) override;
    EntityIdToLastModifiedMap textMessageIdToLastModifiedMapByRoomIdAndIdRange(
        qint64 roomId, const EntityIdRange &range) override;
    EntityIdToLastModifiedMap textMessageIdToLastModifiedMapByRoomId(qint64 roomId) override;
    DiscussionChart discussionChartByRoomId(qint64 roomId) override;
    FlatSet<qint64> discussionTextMessageIdsByTopLevelTextMessageId(qint64 topLevelTextMessageId) override;
    FlatSet<qint64> discussionUserIdsByTopLevelTextMessageId(qint64 topLevelTextMessageId) override;
    QByteArray textMessageSummaryChecksumByRoomId(qint64 roomId, int pageSize) override;
    TextMessageSet textMessagesNewerThan(qint64 roomId, qint64 textMessageId, int limit) override;
    TextMessageSet discussionTextMessagesBefore(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit) override;
    TextMessageSet discussionTextMessagesAfter(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit) override;
    void visitTextMessagesNewerThan(qint64 roomId, qint64 textMessageId, qint64 belowTextMessageId, int limit,
        const std::function<bool(const TextMessage &)> &visitor) override;
    void visitDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId, qint64 boundaryTextMessageId,
        DiscussionWindowDirection direction, int limit,
        const std::function<bool(const TextMessage &)> &visitor) override;
    qint64 textMessageTextBytes(qint64 textMessageId) override;
    void visitAdmittedTextMessagesNewerThan(qint64 roomId, qint64 textMessageId, qint64 belowTextMessageId,
        int limit, const TextMessageAdmission &admit,
        const std::function<bool(const TextMessage &)> &visitor) override;
    void visitAdmittedDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId,
        qint64 boundaryTextMessageId, DiscussionWindowDirection direction, int limit,
        const TextMessageAdmission &admit, const std::function<bool(const TextMessage &)> &visitor) override;
    void setTextMessageReadTimestamps(
        qint64 readerUserId, const QMap<qint64, qint64> &readTimestamps) override;
    UnreadTextMessagesSummary textMessagePropertiesInRoomsOfUserId(qint64 userId) override;
    void markTextMessagesAsRead(const FlatSet<qint64> &textMessageIds, qint64 readerUserId) override;
    void markRoomTextMessagesAsRead(qint64 roomId, qint64 readerUserId) override;
    FlatSet<qint64> senderUserIdsByRoomId(qint64 roomId) override;
    FlatSet<qint64> senderUserIdsByRoomIdAfter(qint64 roomId, qint64 afterUserId, int limit) override;
    qint64 textMessageCount() override;

signals:
    void engineEvent(const EngineEvent &event);

private:
    // Stores a new message after its checks (id free, sender and room stored); emits nothing.
    bool doCreateTextMessage(const TextMessage &textMessage);
    // Replaces a stored message; a change of sender, room or parent is carried out as a
    // deletion with its cascade followed by a fresh insert. Emits only the cascade's events.
    bool doUpdateTextMessage(const TextMessage &textMessage, TextMessage *oldTextMessage);
    // Whether the message's sender and room are stored; logs the refusal.
    bool hasStoredSenderAndRoom(const TextMessage &textMessage);
    // Whether the message is top-level or its parent is stored in the message's room and is none
    // of goingIds (the messages deleted before the message is stored anew); logs the refusal.
    bool hasStoredParent(const TextMessage &textMessage, const QList<qint64> &goingIds = {});
    // The stored message and every comment reachable from it in its room, each once, in the
    // order of deletion: comments before the message they answer, siblings by ascending id.
    QList<qint64> deletionOrder(const TextMessage &textMessage);

    Storage *m_storage;
    Engine *m_engine;
};

} // namespace engine_impl
