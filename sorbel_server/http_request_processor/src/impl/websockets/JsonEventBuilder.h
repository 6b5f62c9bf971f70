#pragma once

#include "impl/websockets/JsonEvent.h"

#include <QJsonObject>
#include <QSet>
#include <QtGlobal>

class Engine;
class EngineEvent;
class TextMessage;
class UnreadTextMessagesSummary;

namespace http_request_processor_impl {

class JsonEventCache;

// Turns one engine event into the events of the stream that one user sees: new, changed and
// deleted messages of the user's rooms and the rooms themselves, read from the engine at the
// moment of the event. Every other kind of engine event gives nothing. A room's display name
// that needs more than a slice of its members read is not composed in the event's turn: the
// room's JSON goes without it, the room is named to the caller, and fillRoomDisplayNames puts
// the names in once the display names watcher has them ready.
class JsonEventBuilder
{
public:
    JsonEventBuilder(Engine *engine, qint64 userId);

    // Shares what every stream reads alike for one engine event (null: nothing shared).
    void setCache(JsonEventCache *cache) { m_cache = cache; }

    // The events; the rooms whose display names are still to be put in are added to
    // roomsAwaitingNames.
    JsonEventList build(const EngineEvent &event, QSet<qint64> *roomsAwaitingNames) const;
    // Puts in the display names the rooms' JSON goes without; the watcher has them ready.
    void fillRoomDisplayNames(JsonEventList *events) const;

private:
    bool belongsToRoom(qint64 roomId) const;
    QJsonObject messageJson(const TextMessage &message) const;
    // Empty when the message is gone or not in one of the user's rooms.
    QJsonObject messageJsonById(qint64 textMessageId) const;
    QJsonObject roomJson(
        qint64 roomId, const UnreadTextMessagesSummary &summary, QSet<qint64> *roomsAwaitingNames) const;
    QJsonObject roomJson(qint64 roomId, QSet<qint64> *roomsAwaitingNames) const;
    static JsonEvent roomUpdated(const QJsonObject &room);
    // A RoomUpdated event for each of the rooms, with the user's unread counts read once.
    void appendRoomsUpdated(
        const QSet<qint64> &roomIds, JsonEventList *events, QSet<qint64> *roomsAwaitingNames) const;
    static JsonEvent messagesEvent(JsonEventType type, const QJsonArray &messages);

    JsonEventList textMessagesCreated(const EngineEvent &event, QSet<qint64> *roomsAwaitingNames) const;
    JsonEventList textMessagesUpdated(const EngineEvent &event, QSet<qint64> *roomsAwaitingNames) const;
    JsonEventList textMessageDeleted(const EngineEvent &event, QSet<qint64> *roomsAwaitingNames) const;
    JsonEventList attachmentUpdated(const EngineEvent &event) const;
    JsonEventList attachmentDeleted(const EngineEvent &event) const;

    Engine *m_engine;
    qint64 m_userId;
    JsonEventCache *m_cache = nullptr;
};

} // namespace http_request_processor_impl
