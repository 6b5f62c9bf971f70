#pragma once

#include "FlatSet.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

class Engine;
class TextMessage;

namespace http_request_processor_impl {

class JsonEvent;

// What every stream of a room would otherwise read and build again for the same engine
// event: the members of a room and the JSON of a message (the same for every member). It
// holds only while one engine event is being announced: the WebSocket server empties it
// before the streams see the next one.
class JsonEventCache
{
public:
    void clear();

    // The ids of the room's members, as the engine has them now.
    const FlatSet<qint64> &memberIds(Engine *engine, qint64 roomId);
    // The message's JSON with its ready attachments and its comment count.
    QJsonObject messageJson(Engine *engine, const TextMessage &message);
    // The frame text of an event that is the same for every user (JsonEvent::shareKey).
    QString frameText(const JsonEvent &event);

private:
    QHash<qint64, FlatSet<qint64>> m_memberIdsByRoomId;
    QHash<qint64, QJsonObject> m_messageJsonById;
    QHash<QString, QString> m_frameTextByShareKey;
};

} // namespace http_request_processor_impl
