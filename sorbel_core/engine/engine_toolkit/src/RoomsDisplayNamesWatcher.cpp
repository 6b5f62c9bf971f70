#include "RoomsDisplayNamesWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "EngineEvent.h"
#include "EngineEventType.h"
#include "Room.h"
#include "RoomDeletedEngineEvent.h"
#include "RoomEngine.h"
#include "RoomType.h"
#include "RoomUpdatedEngineEvent.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSet.h"
#include "UserToRoomRelationCreatedEngineEvent.h"
#include "UserToRoomRelationDeletedEngineEvent.h"
#include "UserToRoomRelationEngine.h"
#include "UserUpdatedEngineEvent.h"

#include <QDebug>
#include <QMultiMap>
#include <QStringList>

namespace {
const char *const kRoomsDisplayNamesWatcherObjectName = "RoomsDisplayNamesWatcher::instance";
}

RoomsDisplayNamesWatcher::RoomsDisplayNamesWatcher(Engine *engine)
    : QObject(engine)
    , m_engine(engine)
{ }

RoomsDisplayNamesWatcher *RoomsDisplayNamesWatcher::instance(Engine *engine)
{
    const QString objectName = QString::fromLatin1(kRoomsDisplayNamesWatcherObjectName);
    const auto watchers
        = engine->findChildren<RoomsDisplayNamesWatcher *>(objectName, Qt::FindDirectChildrenOnly);
    if (!watchers.isEmpty())
        return watchers.first();
    auto *watcher = new RoomsDisplayNamesWatcher(engine);
    connect(engine, &Engine::engineEvent, watcher, &RoomsDisplayNamesWatcher::onEngineEvent);
    // Names composed or refreshed from a rolled-back turn's writes would outlive them.
    connect(engine, &Engine::transactionOutcome, watcher, [watcher](TransactionOutcome outcome) {
        if (outcome == TransactionOutcome::RolledBack)
            watcher->m_roomDisplayNames.clear();
    });
    watcher->setObjectName(objectName);
    return watcher;
}

QString RoomsDisplayNamesWatcher::roomDisplayName(qint64 roomId, qint64 myUserId)
{
    const auto roomIt = m_roomDisplayNames.constFind(roomId);
    if (roomIt != m_roomDisplayNames.constEnd()) {
        const auto nameIt = roomIt->constFind(myUserId);
        if (nameIt != roomIt->constEnd())
            return *nameIt;
    }
    const QString name = composeRoomDisplayName(roomId, myUserId, m_engine);
    m_roomDisplayNames[roomId].insert(myUserId, name);
    return name;
}

QString RoomsDisplayNamesWatcher::composeRoomDisplayName(qint64 roomId, qint64 myUserId, Engine *engine)
{
    const Room room = engine->roomEngine()->roomByRoomId(roomId);
    if (room.isNull()) {
        logRoomNotFound(roomId);
        return QString::number(roomId);
    }
    if (room.roomType() == RoomType::Public && !room.roomName().isEmpty())
        return room.roomName();
    return composeFromRoomAndUsers(roomId, room, engine->userEngine()->usersByRoomId(roomId), myUserId);
}

QString RoomsDisplayNamesWatcher::composeFromRoomAndUsers(
    qint64 roomId, const Room &room, const UserSet &users, qint64 myUserId)
{
    if (room.isNull())
        return QString::number(roomId);
    if (room.roomType() == RoomType::Public && !room.roomName().isEmpty())
        return room.roomName();
    const bool leaveOutViewer = room.roomType() == RoomType::Private;
    QStringList names;
    names.reserve(users.size());
    for (const User &user : users) {
        if (leaveOutViewer && user.userId() == myUserId)
            continue;
        names.append(user.displayName());
    }
    const QString joined = names.join(QStringLiteral(", "));
    return joined.isEmpty() ? QString::number(roomId) : joined;
}

void RoomsDisplayNamesWatcher::logRoomNotFound(qint64 roomId)
{
    qCritical().noquote() << EngineErrorText::roomNotFoundByRoomId(roomId);
}

void RoomsDisplayNamesWatcher::onEngineEvent(const EngineEvent &engineEvent)
{
    switch (engineEvent.type().value()) {
    case EngineEventType::UserUpdatedEngineEvent: {
        if (m_roomDisplayNames.isEmpty())
            return;
        const auto &event = static_cast<const UserUpdatedEngineEvent &>(engineEvent);
        const FlatSet<qint64> roomIds
            = m_engine->userToRoomRelationEngine()->roomIdsByUserId(event.user().userId());
        for (const qint64 roomId : roomIds)
            refreshRoom(roomId);
        break;
    }
    case EngineEventType::RoomUpdatedEngineEvent:
        refreshRoom(static_cast<const RoomUpdatedEngineEvent &>(engineEvent).roomId());
        break;
    case EngineEventType::RoomDeletedEngineEvent:
        m_roomDisplayNames.remove(static_cast<const RoomDeletedEngineEvent &>(engineEvent).roomId());
        break;
    // A member who joins or leaves changes the names that list the members.
    case EngineEventType::UserToRoomRelationCreatedEngineEvent:
        refreshRoom(static_cast<const UserToRoomRelationCreatedEngineEvent &>(engineEvent).roomId());
        break;
    case EngineEventType::UserToRoomRelationDeletedEngineEvent:
        refreshRoom(static_cast<const UserToRoomRelationDeletedEngineEvent &>(engineEvent).roomId());
        break;
    default:
        break;
    }
}

void RoomsDisplayNamesWatcher::refreshRoom(qint64 roomId)
{
    const auto roomIt = m_roomDisplayNames.find(roomId);
    if (roomIt == m_roomDisplayNames.end())
        return; // no name of this room was ever asked for
    QHash<qint64, QString> &cachedNames = *roomIt;

    const FlatSet<qint64> memberIds = m_engine->userToRoomRelationEngine()->userIdsByRoomId(roomId);
    const Room room = m_engine->roomEngine()->roomByRoomId(roomId);
    if (room.isNull())
        logRoomNotFound(roomId);

    // Read the room's users once for all viewers; a public room's name does not depend on
    // the viewer, so it is composed once as well.
    UserSet users;
    const bool needsUsers
        = !room.isNull() && !(room.roomType() == RoomType::Public && !room.roomName().isEmpty());
    if (needsUsers)
        users = m_engine->userEngine()->usersByRoomId(roomId);
    const bool dependsOnViewer = !room.isNull() && room.roomType() == RoomType::Private;
    const QString sharedName = dependsOnViewer ? QString() : composeFromRoomAndUsers(roomId, room, users, 0);

    // Each new pair goes before the earlier ones: the signals go out in descending member order.
    QMultiMap<qint64, qint64> changedPairs;
    for (const qint64 memberId : memberIds) {
        const auto nameIt = cachedNames.find(memberId);
        if (nameIt == cachedNames.end())
            continue;
        const QString name
            = dependsOnViewer ? composeFromRoomAndUsers(roomId, room, users, memberId) : sharedName;
        if (name != *nameIt) {
            *nameIt = name;
            changedPairs.insert(roomId, memberId);
        }
    }
    for (auto it = changedPairs.constBegin(); it != changedPairs.constEnd(); ++it)
        emit roomDisplayNameChanged(it.key(), it.value());
}
