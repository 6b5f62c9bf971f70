#pragma once

#include "RoomDisplayNameComposition.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class Engine;
class EngineEvent;

// The names under which rooms are shown to their users: a named public room by its name,
// any other room by its members' display names (without the viewer in a private room), and
// by its id in decimal when that leaves nothing. A room's name is composed once for all its
// viewers and kept current from the engine's events, each event changing only what it names
// (a member's name, a member who joins or leaves, the room itself); roomDisplayNameChanged
// tells each viewer who asked for the room's name and is its member that his name changed.
// A room's members can be read a bounded number per turn (prepareRoomDisplayName), and are,
// when a change of the room itself needs them read again, and when a caller that can wait asks
// for a name that needs more than a slice (requestRoomDisplayName). The members' names of a
// room that is changed, dropped or read anew are released a slice per turn, never in the turn
// of the change.
class RoomsDisplayNamesWatcher : public QObject
{
    Q_OBJECT

public:
    // The most members one turn reads when a room's members are read over several turns.
    static constexpr int SliceUsers = 1000;
    // Taking this many members' ids counts as reading one member.
    static constexpr int IdsPerUserRead = 10;
    // Joining this many members' names counts as reading one member.
    static constexpr int NamesJoinedPerUserRead = 10;

    // The engine's one watcher, created as the engine's child on first use.
    static RoomsDisplayNamesWatcher *instance(Engine *engine);

    // The name of the room for the viewer; what the room's name still needs is read at once.
    QString roomDisplayName(qint64 roomId, qint64 myUserId);

    // Brings the room's name nearer to ready, reading no more members than userBudget allows
    // and taking what it read from userBudget; true once the name is ready, after which
    // roomDisplayName reads no member of the room. The name is not handed to anybody yet.
    bool prepareRoomDisplayName(qint64 roomId, int &userBudget);

    // Whether the room's name is ready, so that roomDisplayName reads no member of the room.
    // A room that needs at most a slice of members more is made ready at once; a larger one is
    // read in turns of its own, after which roomDisplayNameReady tells that it is ready (or
    // that it has to be asked for again, when the engine's changes dropped what was read).
    bool requestRoomDisplayName(qint64 roomId);

    // The name of the room for the viewer, composed without the cache.
    static QString composeRoomDisplayName(qint64 roomId, qint64 myUserId, Engine *engine);

    // How many members' names of changed or dropped rooms are still held, to be released at
    // most SliceUsers a turn.
    qsizetype memberNamesToRelease() const;

signals:
    void roomDisplayNameChanged(qint64 roomId, qint64 myUserId);
    // A room asked for with requestRoomDisplayName was read in turns of its own.
    void roomDisplayNameReady(qint64 roomId);

public slots:
    void onEngineEvent(const EngineEvent &engineEvent);

private:
    // The names the viewers of a room had before a change of the room itself.
    struct NamesBefore
    {
        // The one name of every viewer, when the name did not depend on the viewer.
        std::optional<QString> sharedName;
        QHash<qint64, QString> nameByViewer;
    };

    struct RoomEntry
    {
        RoomDisplayNameComposition composition;
        // Who asked for the room's name.
        QSet<qint64> viewers;
        // Set while the room's members are read again after a change of the room.
        std::optional<NamesBefore> namesBefore;
    };

    enum class MemberChange { Renamed, Joined, Left };

    explicit RoomsDisplayNamesWatcher(Engine *engine);

    static void logRoomNotFound(qint64 roomId);
    static RoomDisplayNameComposition readRoom(qint64 roomId, Engine *engine);
    RoomEntry &entry(qint64 roomId);
    bool readMembers(qint64 roomId, int &userBudget);
    bool hasListeners() const;

    void changeMember(qint64 roomId, MemberChange change, qint64 userId, const QString &displayName);
    void refreshRoom(qint64 roomId);
    void finishRefresh(qint64 roomId);
    void composeInTurns(qint64 roomId);
    void composeNextSlice();
    void emitChanged(qint64 roomId, QList<qint64> viewerIds);
    // Drops the room's entry; its members' names go to releaseLater.
    void dropRoom(qint64 roomId);
    // Keeps the composition's members' names to release them in later turns.
    void releaseLater(RoomDisplayNameComposition &composition);
    void releaseNextSlice();

    Engine *m_engine;
    QHash<qint64, RoomEntry> m_rooms;
    // The rooms whose members are read again in turns of their own, first come first read.
    QList<qint64> m_roomsToCompose;
    // The rooms of m_roomsToCompose whose readiness was asked for.
    QSet<qint64> m_roomsAwaited;
    bool m_isSlicePosted = false;
    // The members' names still to release, the oldest first.
    QList<QMap<qint64, QString>> m_namesToRelease;
    bool m_isReleasePosted = false;
};
