#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class Engine;
class EngineEvent;
class Room;
class UserSet;

// The names under which rooms are shown to their users: a named public room by its name,
// any other room by its members' display names (without the viewer in a private room), and
// by its id in decimal when that leaves nothing. Names are cached per room and viewer once
// asked for and kept current from the engine's events; roomDisplayNameChanged tells which
// cached name changed.
class RoomsDisplayNamesWatcher : public QObject
{
    Q_OBJECT

public:
    // The engine's one watcher, created as the engine's child on first use.
    static RoomsDisplayNamesWatcher *instance(Engine *engine);

    // The cached name of the room for the viewer, composed and cached on first use.
    QString roomDisplayName(qint64 roomId, qint64 myUserId);

    // The name of the room for the viewer, composed without the cache.
    static QString composeRoomDisplayName(qint64 roomId, qint64 myUserId, Engine *engine);

signals:
    void roomDisplayNameChanged(qint64 roomId, qint64 myUserId);

public slots:
    void onEngineEvent(const EngineEvent &engineEvent);

private:
    explicit RoomsDisplayNamesWatcher(Engine *engine);

    // The name from a room already read and its users (ascending user id); a null room gives
    // the id in decimal.
    static QString composeFromRoomAndUsers(
        qint64 roomId, const Room &room, const UserSet &users, qint64 myUserId);
    static void logRoomNotFound(qint64 roomId);
    void refreshRoom(qint64 roomId);

    Engine *m_engine;
    QHash<qint64, QHash<qint64, QString>> m_roomDisplayNames;
};
