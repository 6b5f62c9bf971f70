/*
 * Translates an engine event into the JSON events for one user. build() picks a handler by the
 * event's type, the handlers drop what lies outside the user's rooms, and messages and rooms are
 * then read from the engine, partly through a cache shared with other streams. Rooms whose display
 * name is not ready leave build() without it and are collected in a set; the caller later passes
 * the same events to fillRoomDisplayNames(). Events about messages carry a share key, so that
 * their frame text can be reused for other users.
 */
#include "impl/websockets/JsonEventBuilder.h"

#include "AttachmentDeletedEngineEvent.h"
#include "AttachmentEngine.h"
#include "AttachmentUpdatedEngineEvent.h"
#include "Engine.h"
#include "EngineEvent.h"
#include "RoomCreatedEngineEvent.h"
#include "RoomDeletedEngineEvent.h"
#include "RoomEngine.h"
#include "RoomUpdatedEngineEvent.h"
#include "RoomsDisplayNamesWatcher.h"
#include "TextMessageDeletedEngineEvent.h"
#include "TextMessageEngine.h"
#include "TextMessagesCreatedEngineEvent.h"
#include "TextMessagesUpdatedEngineEvent.h"
#include "UnreadTextMessagesSummary.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
#include "impl/JsonForms.h"
#include "impl/websockets/JsonEventCache.h"

#include <QJsonArray>
#include <QSet>

namespace http_request_processor_impl {

JsonEventBuilder::JsonEventBuilder(Engine *engine, qint64 userId)
    : m_engine(engine)
    , m_userId(userId)
{ }

// The type value decides which static_cast is made, here and in the handlers, so a new case must
// cast to the class that goes with its type. An empty list means that this user is told nothing.
JsonEventList JsonEventBuilder::build(const EngineEvent &event, QSet<qint64> *roomsAwaitingNames) const
{
    switch (event.type().value()) {
    case EngineEventType::RoomCreatedEngineEvent: {
        const qint64 roomId = static_cast<const RoomCreatedEngineEvent &>(event).roomId();
        if (!belongsToRoom(roomId)) {
            return {};
        }
        return {JsonEvent(JsonEventType::RoomCreated,
            QJsonObject {{QStringLiteral("room"), roomJson(roomId, roomsAwaitingNames)}})};
    }
    case EngineEventType::RoomUpdatedEngineEvent: {
        const qint64 roomId = static_cast<const RoomUpdatedEngineEvent &>(event).roomId();
        if (!belongsToRoom(roomId)) {
            return {};
        }
        return {roomUpdated(roomJson(roomId, roomsAwaitingNames))};
    }
    case EngineEventType::RoomDeletedEngineEvent: {
        // The memberships are gone when the deletion is announced: the event names the
        // users who were members.
        const auto &deleted = static_cast<const RoomDeletedEngineEvent &>(event);
        if (!deleted.usersToNotify().contains(m_userId)) {
            return {};
        }
        return {JsonEvent(
            JsonEventType::RoomDeleted, QJsonObject {{QStringLiteral("roomId"), deleted.roomId()}})};
    }
    case EngineEventType::TextMessagesCreatedEngineEvent:
        return textMessagesCreated(event, roomsAwaitingNames);
    case EngineEventType::TextMessagesUpdatedEngineEvent:
        return textMessagesUpdated(event, roomsAwaitingNames);
    case EngineEventType::TextMessageDeletedEngineEvent:
        return textMessageDeleted(event, roomsAwaitingNames);
    case EngineEventType::AttachmentUpdatedEngineEvent:
        return attachmentUpdated(event);
    case EngineEventType::AttachmentDeletedEngineEvent:
        return attachmentDeleted(event);
    default:
        return {};
    }
}

// With a cache the answer is the one first read during the current engine event; without one, each
// call asks the engine again.
bool JsonEventBuilder::belongsToRoom(qint64 roomId) const
{
    if (m_cache != nullptr) {
        return m_cache->isMember(m_engine, roomId, m_userId);
    }
    return !m_engine->userToRoomRelationEngine()
                ->userToRoomRelationByUserIdAndRoomId(m_userId, roomId)
                .isNull();
}

// Both ways must build the same JSON, and nothing in it may depend on the user: the cached object
// goes to other streams as well. A field added here has to be added in
// JsonEventCache::messageJson() too.
QJsonObject JsonEventBuilder::messageJson(const TextMessage &message) const
{
    if (m_cache != nullptr) {
        return m_cache->messageJson(m_engine, message);
    }
    TextMessageEngine *textMessageEngine = m_engine->textMessageEngine();
    const qint64 messageId = message.textMessageId();
    return textMessageToJsonObject(message,
        m_engine->attachmentEngine()->attachmentsByTextMessageId(messageId),
        int(textMessageEngine->discussionTextMessageIdsByTopLevelTextMessageId(messageId).size()));
}

// Looks up the message's current state and checks membership through its room, so callers that
// know just a message id need no check of their own. They test the result with isEmpty().
QJsonObject JsonEventBuilder::messageJsonById(qint64 textMessageId) const
{
    const TextMessage message = m_engine->textMessageEngine()->textMessageByTextMessageId(textMessageId);
    if (message.isNull() || !belongsToRoom(message.roomId())) {
        return QJsonObject();
    }
    return messageJson(message);
}

// Unlike a message, a room's JSON belongs to one user: the relation, the display name and the
// unread count are all taken for m_userId. That is why room events get no share key.
QJsonObject JsonEventBuilder::roomJson(
    qint64 roomId, const UnreadTextMessagesSummary &summary, QSet<qint64> *roomsAwaitingNames) const
{
    const Room room = m_engine->roomEngine()->roomByRoomId(roomId);
    const qint64 id = room.roomId();
    RoomsDisplayNamesWatcher *displayNames = RoomsDisplayNamesWatcher::instance(m_engine);
    const bool isNameReady = displayNames->requestRoomDisplayName(id);
    QJsonObject object = roomToJsonObject(room,
        m_engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(m_userId, id),
        isNameReady ? displayNames->roomDisplayName(id, m_userId) : QString(),
        summary.unreadTextMessageCount(id),
        m_engine->textMessageEngine()->lastTopLevelTextMessageByRoomId(id));
    // The key is taken out, not left with an empty text, because fillRoomDisplayNames() knows a
    // waiting room by the missing key.
    if (!isNameReady) {
        object.remove(QStringLiteral("displayName"));
        roomsAwaitingNames->insert(id);
    }
    return object;
}

// Reads the unread summary of all the user's rooms for a single room; for several rooms, read it
// once and use the other overload, as appendRoomsUpdated() does.
QJsonObject JsonEventBuilder::roomJson(qint64 roomId, QSet<qint64> *roomsAwaitingNames) const
{
    return roomJson(roomId, m_engine->textMessageEngine()->textMessagePropertiesInRoomsOfUserId(m_userId),
        roomsAwaitingNames);
}

// Expects the names to be ready, since it does not request them. Rooms that already have a name
// are left alone, so a mixed list can be passed whole.
void JsonEventBuilder::fillRoomDisplayNames(JsonEventList *events) const
{
    const QString roomKey = QStringLiteral("room");
    const QString displayNameKey = QStringLiteral("displayName");
    for (JsonEvent &event : *events) {
        if (event.type() != JsonEventType::RoomCreated && event.type() != JsonEventType::RoomUpdated) {
            continue;
        }
        // These are copies: the changed room has to go back into the data, and the data into a new
        // event, or the name would be lost.
        QJsonObject data = event.data();
        QJsonObject room = data.value(roomKey).toObject();
        if (room.contains(displayNameKey)) {
            continue;
        }
        // The keys are written in order: the name goes where it would have been.
        room.insert(displayNameKey,
            RoomsDisplayNamesWatcher::instance(m_engine)->roomDisplayName(
                room.value(QStringLiteral("roomId")).toInteger(), m_userId));
        data.insert(roomKey, room);
        event = JsonEvent(event.type(), data);
    }
}

JsonEvent JsonEventBuilder::roomUpdated(const QJsonObject &room)
{
    return JsonEvent(JsonEventType::RoomUpdated, QJsonObject {{QStringLiteral("room"), room}});
}

// The share key is the type number followed by the message ids in list order: an update of
// messages 7 and 9 gives "1:7:9". It says nothing of the messages' content, so it identifies a
// frame just within one engine event.
JsonEvent JsonEventBuilder::messagesEvent(JsonEventType type, const QJsonArray &messages)
{
    JsonEvent event(type, QJsonObject {{QStringLiteral("messages"), messages}});
    QString key = QString::number(type.value());
    for (const QJsonValue &message : messages) {
        key += QLatin1Char(':') + QString::number(message[QLatin1String("messageId")].toInteger());
    }
    event.setShareKey(key);
    return event;
}

JsonEventList JsonEventBuilder::textMessagesCreated(
    const EngineEvent &event, QSet<qint64> *roomsAwaitingNames) const
{
    const auto &created = static_cast<const TextMessagesCreatedEngineEvent &>(event);
    QJsonArray messages;
    QJsonArray parents;
    QSet<qint64> roomIds;
    for (const TextMessage &message : created.textMessages()) {
        if (!belongsToRoom(message.roomId())) {
            continue;
        }
        messages.append(messageJson(message));
        // A new comment changes the comment count in its parent's JSON, so the parent is sent as
        // an updated message.
        if (message.isDiscussionTextMessage()) {
            const QJsonObject parent = messageJsonById(message.parentTextMessageId());
            if (!parent.isEmpty()) {
                parents.append(parent);
            }
        }
        // A set, so that several new messages in one room lead to a single update of that room.
        roomIds.insert(message.roomId());
    }
    // The order is fixed: new messages first, then their parents, then the rooms with their new
    // last message and unread count.
    JsonEventList events;
    if (!messages.isEmpty()) {
        events.append(messagesEvent(JsonEventType::TextMessagesCreated, messages));
    }
    if (!parents.isEmpty()) {
        events.append(messagesEvent(JsonEventType::TextMessagesUpdated, parents));
    }
    appendRoomsUpdated(roomIds, &events, roomsAwaitingNames);
    return events;
}

void JsonEventBuilder::appendRoomsUpdated(
    const QSet<qint64> &roomIds, JsonEventList *events, QSet<qint64> *roomsAwaitingNames) const
{
    // Spares the engine the summary query when none of the messages was in the user's rooms.
    if (roomIds.isEmpty()) {
        return;
    }
    const UnreadTextMessagesSummary summary
        = m_engine->textMessageEngine()->textMessagePropertiesInRoomsOfUserId(m_userId);
    for (const qint64 roomId : roomIds) {
        events->append(roomUpdated(roomJson(roomId, summary, roomsAwaitingNames)));
    }
}

JsonEventList JsonEventBuilder::textMessagesUpdated(
    const EngineEvent &event, QSet<qint64> *roomsAwaitingNames) const
{
    const auto &updated = static_cast<const TextMessagesUpdatedEngineEvent &>(event);
    QJsonArray messages;
    QSet<qint64> roomIds;
    for (const TextMessage &message : updated.textMessages()) {
        if (!belongsToRoom(message.roomId())) {
            continue;
        }
        messages.append(messageJson(message));
        roomIds.insert(message.roomId());
    }
    JsonEventList events;
    if (!messages.isEmpty()) {
        events.append(messagesEvent(JsonEventType::TextMessagesUpdated, messages));
    }
    appendRoomsUpdated(roomIds, &events, roomsAwaitingNames);
    return events;
}

// The event carries the deleted message itself, so its room and parent are known without looking
// it up in the engine.
JsonEventList JsonEventBuilder::textMessageDeleted(
    const EngineEvent &event, QSet<qint64> *roomsAwaitingNames) const
{
    const TextMessage &message
        = static_cast<const TextMessageDeletedEngineEvent &>(event).deletedTextMessage();
    if (!belongsToRoom(message.roomId())) {
        return {};
    }
    JsonEventList events {JsonEvent(JsonEventType::TextMessageDeleted,
        QJsonObject {{QStringLiteral("roomId"), message.roomId()},
            {QStringLiteral("messageId"), message.textMessageId()},
            {QStringLiteral("parentMessageId"), message.parentTextMessageId()}})};
    // The parent's comment count has changed. If the parent is gone as well, messageJsonById()
    // gives an empty object and no update is sent for it.
    if (message.isDiscussionTextMessage()) {
        const QJsonObject parent = messageJsonById(message.parentTextMessageId());
        if (!parent.isEmpty()) {
            events.append(messagesEvent(JsonEventType::TextMessagesUpdated, QJsonArray {parent}));
        }
    }
    // The deleted message may have been the room's last one or an unread one, so the room is sent
    // again.
    events.append(roomUpdated(roomJson(message.roomId(), roomsAwaitingNames)));
    return events;
}

JsonEventList JsonEventBuilder::attachmentUpdated(const EngineEvent &event) const
{
    const Attachment &attachment = static_cast<const AttachmentUpdatedEngineEvent &>(event).attachment();
    // Attachments in other states cause no event; the message is announced as updated once the
    // file can be downloaded.
    if (attachment.attachmentState() != AttachmentState::ReadyForDownloadFromServerToClient
        || !belongsToRoom(attachment.roomId())) {
        return {};
    }
    const QJsonObject message = messageJsonById(attachment.textMessageId());
    if (message.isEmpty()) {
        return {};
    }
    return {messagesEvent(JsonEventType::TextMessagesUpdated, QJsonArray {message})};
}

// Membership is checked inside messageJsonById(), by the message's room. When the message no
// longer exists there is nothing to update, and the result is empty.
JsonEventList JsonEventBuilder::attachmentDeleted(const EngineEvent &event) const
{
    const QJsonObject message
        = messageJsonById(static_cast<const AttachmentDeletedEngineEvent &>(event).textMessageId());
    if (message.isEmpty()) {
        return {};
    }
    return {messagesEvent(JsonEventType::TextMessagesUpdated, QJsonArray {message})};
}

} // namespace http_request_processor_impl
