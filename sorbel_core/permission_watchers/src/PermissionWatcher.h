#pragma once

#include "Permission.h"

#include <QObject>

class Engine;
class EngineEvent;
class User;

// Answers one permission question of one requester from what the engine holds. A concrete
// watcher stores its own arguments and evaluates at the end of its constructor; while it
// lives it evaluates again on every engine event and emits changed when the answer changes.
// Nothing is cached between evaluations. Destroying the watcher ends its connection to the
// engine.
class PermissionWatcher : public QObject
{
    Q_OBJECT

public:
    // Stores the requester and the engine (not owned) and listens to the engine's events; the
    // answer is a denial with no explanation until the concrete watcher evaluates.
    PermissionWatcher(qint64 requesterUserId, Engine *engine, QObject *parent);
    ~PermissionWatcher() override;

    Permission permission() const { return m_permission; }
    qint64 requesterUserId() const { return m_requesterUserId; }
    Engine *engine() const { return m_engine; }

    // A watcher of the same class with the same arguments, owned by parent, already evaluated.
    virtual PermissionWatcher *clone(QObject *parent) const = 0;

    // The rule of the concrete watcher.
    virtual Permission determinePermission() const;

signals:
    void changed();

public slots:
    // Evaluates again, whatever the event is about.
    virtual void onEngineEvent(const EngineEvent &event);

protected:
    // Evaluates and, when the answer differs from the last one, keeps it and emits changed.
    void updatePermission();

    bool isRequesterActiveAdmin() const;
    // Not null, administrator, and Active: a suspended administrator is none.
    static bool isActiveAdmin(const User &user);
    // Whether the requester moderates the room; a missing membership is logged and gives false.
    bool isRoomModerator(qint64 roomId) const;

    qint64 m_requesterUserId = 0;
    Engine *m_engine = nullptr;
    Permission m_permission;
};
