#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <utility>

class Engine;
class TextMessage;

namespace http_request_processor_impl {

class JsonEvent;

// What every stream of a room would otherwise read and build again for the same engine
// event: whether a user is a member of a room and the JSON of a message (the same for every
// member). It
// holds only while one engine event is being announced: the WebSocket server empties it
// before the streams see the next one.
class JsonEventCache
{
public:
    void clear();

    // Whether the user is a member of the room, as the engine has it now: one membership lookup
    // per stream's user, not the list of the room's members, which may be the whole organisation.
    bool isMember(Engine *engine, qint64 roomId, qint64 userId);
    // The message's JSON with its ready attachments and its comment count.
    QJsonObject messageJson(Engine *engine, const TextMessage &message);
    // The frame text of an event that is the same for every user (JsonEvent::shareKey).
    QString frameText(const JsonEvent &event);

private:
    // Keyed by (room id, user id).
    QHash<std::pair<qint64, qint64>, bool> m_isMemberByRoomAndUserId;
    QHash<qint64, QJsonObject> m_messageJsonById;
    QHash<QString, QString> m_frameTextByShareKey;
};

} // namespace http_request_processor_impl
