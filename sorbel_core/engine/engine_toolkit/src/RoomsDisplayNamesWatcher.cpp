#include "RoomsDisplayNamesWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "EngineEvent.h"
#include "EngineEventType.h"
#include "Room.h"
#include "RoomCreatedEngineEvent.h"
#include "RoomDeletedEngineEvent.h"
#include "RoomEngine.h"
#include "RoomUpdatedEngineEvent.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationCreatedEngineEvent.h"
#include "UserToRoomRelationDeletedEngineEvent.h"
#include "UserToRoomRelationEngine.h"
#include "UserUpdatedEngineEvent.h"
#include "exceptions/DataLayerException.h"

#include <QDebug>
#include <QMetaMethod>

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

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
        if (outcome == TransactionOutcome::RolledBack) {
            for (RoomEntry &roomEntry : watcher->m_rooms)
                watcher->releaseLater(roomEntry.composition);
            watcher->m_rooms.clear();
            watcher->m_roomsToCompose.clear();
            // Those who wait are told, and ask again.
            for (const qint64 roomId : std::as_const(watcher->m_roomsAwaited))
                watcher->composeInTurns(roomId);
        }
    });
    watcher->setObjectName(objectName);
    return watcher;
}

QString RoomsDisplayNamesWatcher::roomDisplayName(qint64 roomId, qint64 myUserId)
{
    int unbounded = std::numeric_limits<int>::max();
    prepareRoomDisplayName(roomId, unbounded);
    // Found again: a finished refresh may have signalled, and its listeners asked.
    RoomEntry &roomEntry = entry(roomId);
    roomEntry.viewers.insert(myUserId);
    return roomEntry.composition.name(myUserId);
}

bool RoomsDisplayNamesWatcher::prepareRoomDisplayName(qint64 roomId, int &userBudget)
{
    if (!m_rooms.contains(roomId)) {
        const RoomEntry &roomEntry = entry(roomId);
        const qsizetype idsTaken = roomEntry.composition.membersToRead();
        userBudget -= int(qMin<qsizetype>(qMax(userBudget, 0), idsTaken / IdsPerUserRead));
    }
    return readMembers(roomId, userBudget);
}

bool RoomsDisplayNamesWatcher::requestRoomDisplayName(qint64 roomId)
{
    // Read in turns of its own already: not read further in this one.
    if (m_roomsToCompose.contains(roomId)) {
        m_roomsAwaited.insert(roomId);
        return false;
    }
    int userBudget = SliceUsers;
    if (prepareRoomDisplayName(roomId, userBudget))
        return true;
    m_roomsAwaited.insert(roomId);
    composeInTurns(roomId);
    return false;
}

QString RoomsDisplayNamesWatcher::composeRoomDisplayName(qint64 roomId, qint64 myUserId, Engine *engine)
{
    RoomDisplayNameComposition composition = readRoom(roomId, engine);
    composition.readMembers(engine->userEngine(), std::numeric_limits<int>::max());
    return composition.name(myUserId);
}

void RoomsDisplayNamesWatcher::logRoomNotFound(qint64 roomId)
{
    qCritical().noquote() << EngineErrorText::roomNotFoundByRoomId(roomId);
}

RoomDisplayNameComposition RoomsDisplayNamesWatcher::readRoom(qint64 roomId, Engine *engine)
{
    const Room room = engine->roomEngine()->roomByRoomId(roomId);
    if (room.isNull())
        logRoomNotFound(roomId);
    RoomDisplayNameComposition composition(roomId, room);
    if (composition.kind() == RoomDisplayNameComposition::Kind::Members)
        composition.startMembers(engine->userToRoomRelationEngine()->userIdsByRoomId(roomId));
    return composition;
}

RoomsDisplayNamesWatcher::RoomEntry &RoomsDisplayNamesWatcher::entry(qint64 roomId)
{
    auto it = m_rooms.find(roomId);
    if (it == m_rooms.end()) {
        RoomEntry roomEntry;
        roomEntry.composition = readRoom(roomId, m_engine);
        it = m_rooms.insert(roomId, std::move(roomEntry));
    }
    return *it;
}

bool RoomsDisplayNamesWatcher::readMembers(qint64 roomId, int &userBudget)
{
    RoomEntry &roomEntry = entry(roomId);
    if (!roomEntry.composition.isComplete())
        userBudget -= roomEntry.composition.readMembers(m_engine->userEngine(), userBudget);
    if (!roomEntry.composition.isComplete())
        return false;
    if (!roomEntry.composition.isJoined()) {
        const int joinLimit = int(qMin<qint64>(
            qint64(qMax(userBudget, 0)) * NamesJoinedPerUserRead, std::numeric_limits<int>::max()));
        const int joined = roomEntry.composition.joinNames(joinLimit);
        userBudget -= (joined + NamesJoinedPerUserRead - 1) / NamesJoinedPerUserRead;
        if (!roomEntry.composition.isJoined())
            return false;
    }
    if (roomEntry.namesBefore)
        finishRefresh(roomId);
    return true;
}

bool RoomsDisplayNamesWatcher::hasListeners() const
{
    static const QMetaMethod changed
        = QMetaMethod::fromSignal(&RoomsDisplayNamesWatcher::roomDisplayNameChanged);
    return isSignalConnected(changed);
}

void RoomsDisplayNamesWatcher::onEngineEvent(const EngineEvent &engineEvent)
{
    switch (engineEvent.type().value()) {
    case EngineEventType::UserUpdatedEngineEvent: {
        if (m_rooms.isEmpty())
            return;
        const User &user = static_cast<const UserUpdatedEngineEvent &>(engineEvent).user();
        const FlatSet<qint64> roomIds = m_engine->userToRoomRelationEngine()->roomIdsByUserId(user.userId());
        const QString displayName = user.displayName();
        for (const qint64 roomId : roomIds)
            changeMember(roomId, MemberChange::Renamed, user.userId(), displayName);
        break;
    }
    case EngineEventType::RoomUpdatedEngineEvent:
        refreshRoom(static_cast<const RoomUpdatedEngineEvent &>(engineEvent).roomId());
        break;
    // A room made under the id of one that was asked for while missing is read anew.
    case EngineEventType::RoomCreatedEngineEvent:
        dropRoom(static_cast<const RoomCreatedEngineEvent &>(engineEvent).roomId());
        break;
    case EngineEventType::RoomDeletedEngineEvent:
        dropRoom(static_cast<const RoomDeletedEngineEvent &>(engineEvent).roomId());
        break;
    // A member who joins or leaves changes the names that list the members.
    case EngineEventType::UserToRoomRelationCreatedEngineEvent: {
        const auto &event = static_cast<const UserToRoomRelationCreatedEngineEvent &>(engineEvent);
        const auto it = m_rooms.constFind(event.roomId());
        if (it == m_rooms.constEnd() || it->composition.kind() != RoomDisplayNameComposition::Kind::Members)
            return;
        const User user = m_engine->userEngine()->userByUserId(event.userId());
        if (!user.isNull())
            changeMember(event.roomId(), MemberChange::Joined, event.userId(), user.displayName());
        break;
    }
    case EngineEventType::UserToRoomRelationDeletedEngineEvent: {
        const auto &event = static_cast<const UserToRoomRelationDeletedEngineEvent &>(engineEvent);
        changeMember(event.roomId(), MemberChange::Left, event.userId(), QString());
        break;
    }
    default:
        break;
    }
}

void RoomsDisplayNamesWatcher::changeMember(
    qint64 roomId, MemberChange change, qint64 userId, const QString &displayName)
{
    const auto it = m_rooms.find(roomId);
    if (it == m_rooms.end())
        return; // no name of this room was ever asked for
    RoomDisplayNameComposition &composition = it->composition;
    if (composition.kind() != RoomDisplayNameComposition::Kind::Members)
        return; // the name lists no member

    // The viewers whose names may change: those who are members once the change is made and
    // whose names list the member. Where at most one name is listed before or after, the name
    // may be the room id, so their names are compared; otherwise listing one name more or
    // fewer, or another name for a member, always gives another name.
    QList<qint64> viewerIds;
    QHash<qint64, QString> namesBefore;
    const bool isSettled = composition.isComplete() && !it->namesBefore;
    if (isSettled && !it->viewers.isEmpty() && hasListeners()) {
        const int countChange = change == MemberChange::Joined ? 1 : change == MemberChange::Left ? -1 : 0;
        for (const qint64 viewerId : std::as_const(it->viewers)) {
            const bool isMemberAfter
                = viewerId == userId ? change != MemberChange::Left : composition.isMember(viewerId);
            if (!isMemberAfter || !composition.listsMemberFor(userId, viewerId))
                continue;
            viewerIds.append(viewerId);
            const qsizetype countBefore = composition.listedCount(viewerId);
            if (qMin(countBefore, countBefore + countChange) <= 1)
                namesBefore.insert(viewerId, composition.name(viewerId));
        }
    }

    switch (change) {
    case MemberChange::Renamed:
        if (!composition.setMemberName(userId, displayName))
            return;
        break;
    case MemberChange::Joined:
        composition.addMember(userId, displayName);
        break;
    case MemberChange::Left:
        composition.removeMember(userId);
        break;
    }

    QList<qint64> changedViewerIds;
    for (const qint64 viewerId : std::as_const(viewerIds)) {
        const auto before = namesBefore.constFind(viewerId);
        if (before == namesBefore.constEnd() || *before != composition.name(viewerId))
            changedViewerIds.append(viewerId);
    }
    emitChanged(roomId, std::move(changedViewerIds));
}

void RoomsDisplayNamesWatcher::refreshRoom(qint64 roomId)
{
    const auto it = m_rooms.find(roomId);
    if (it == m_rooms.end())
        return; // no name of this room was ever asked for
    const Room room = m_engine->roomEngine()->roomByRoomId(roomId);
    if (room.isNull())
        logRoomNotFound(roomId);
    if (it->composition.isSameRoomAs(roomId, room))
        return; // nothing the name is made of changed

    // The names before the change, unless the room is already read again after an earlier
    // one whose names are still to be compared.
    if (!it->namesBefore) {
        NamesBefore namesBefore;
        // Nobody to tell: the old names, which may have to be joined first, are not needed.
        if (!it->viewers.isEmpty() && it->composition.isComplete() && hasListeners()) {
            if (!it->composition.dependsOnViewer()) {
                namesBefore.sharedName = it->composition.name(0);
            } else {
                for (const qint64 viewerId : std::as_const(it->viewers))
                    namesBefore.nameByViewer.insert(viewerId, it->composition.name(viewerId));
            }
        }
        it->namesBefore = std::move(namesBefore);
    }
    // The names of every member the room had are let go over the next turns.
    releaseLater(it->composition);
    it->composition = RoomDisplayNameComposition(roomId, room);
    if (it->composition.kind() == RoomDisplayNameComposition::Kind::Members)
        it->composition.startMembers(m_engine->userToRoomRelationEngine()->userIdsByRoomId(roomId));

    // A room of up to a slice of members is read at once; a larger one in turns of its own,
    // after which its viewers learn of their new names.
    int userBudget = SliceUsers;
    if (!readMembers(roomId, userBudget))
        composeInTurns(roomId);
}

void RoomsDisplayNamesWatcher::finishRefresh(qint64 roomId)
{
    const auto it = m_rooms.find(roomId);
    if (it == m_rooms.end() || !it->namesBefore)
        return;
    const NamesBefore namesBefore = *std::exchange(it->namesBefore, std::nullopt);
    if (it->viewers.isEmpty() || !hasListeners())
        return;
    const RoomDisplayNameComposition &composition = it->composition;
    // The one name now, when it does not depend on the viewer either.
    std::optional<QString> sharedName;
    if (!composition.dependsOnViewer())
        sharedName = composition.name(0);
    std::optional<bool> hasSharedNameChanged;
    if (sharedName && namesBefore.sharedName)
        hasSharedNameChanged = *sharedName != *namesBefore.sharedName;

    // The viewers who are members; the names of a room without a member list say nothing of who
    // is a member.
    const bool listsMembers = composition.kind() == RoomDisplayNameComposition::Kind::Members;
    UserToRoomRelationEngine *relations = m_engine->userToRoomRelationEngine();
    QList<qint64> changedViewerIds;
    for (const qint64 viewerId : std::as_const(it->viewers)) {
        const bool isMember = listsMembers
            ? composition.isMember(viewerId)
            : !relations->userToRoomRelationByUserIdAndRoomId(viewerId, roomId).isNull();
        if (!isMember)
            continue;
        bool hasChanged = false;
        if (hasSharedNameChanged) {
            hasChanged = *hasSharedNameChanged;
        } else {
            const QString before
                = namesBefore.sharedName ? *namesBefore.sharedName : namesBefore.nameByViewer.value(viewerId);
            hasChanged = before != (sharedName ? *sharedName : composition.name(viewerId));
        }
        if (hasChanged)
            changedViewerIds.append(viewerId);
    }
    emitChanged(roomId, std::move(changedViewerIds));
}

void RoomsDisplayNamesWatcher::composeInTurns(qint64 roomId)
{
    if (!m_roomsToCompose.contains(roomId))
        m_roomsToCompose.append(roomId);
    if (m_isSlicePosted)
        return;
    m_isSlicePosted = true;
    QMetaObject::invokeMethod(this, &RoomsDisplayNamesWatcher::composeNextSlice, Qt::QueuedConnection);
}

void RoomsDisplayNamesWatcher::composeNextSlice()
{
    m_isSlicePosted = false;
    int userBudget = SliceUsers;
    QList<qint64> readyRoomIds;
    while (userBudget > 0 && !m_roomsToCompose.isEmpty()) {
        const qint64 roomId = m_roomsToCompose.constFirst();
        bool isDone = true;
        if (m_rooms.contains(roomId)) {
            try {
                isDone = readMembers(roomId, userBudget);
            } catch (const DataLayerException &exception) {
                qCritical() << "Can't read the members of the room" << roomId << ":" << exception.toString();
                // Read anew when next asked for.
                dropRoom(roomId);
            }
        }
        if (isDone) {
            m_roomsToCompose.removeOne(roomId);
            if (m_roomsAwaited.remove(roomId))
                readyRoomIds.append(roomId);
        }
    }
    if (!m_roomsToCompose.isEmpty())
        composeInTurns(m_roomsToCompose.constFirst());
    // Last: a listener may ask for more names.
    for (const qint64 roomId : std::as_const(readyRoomIds))
        emit roomDisplayNameReady(roomId);
}

void RoomsDisplayNamesWatcher::emitChanged(qint64 roomId, QList<qint64> viewerIds)
{
    // Every changed name is stored before the first signal; the signals go out in descending
    // order of viewer id.
    std::sort(viewerIds.begin(), viewerIds.end(), std::greater<qint64>());
    for (const qint64 viewerId : std::as_const(viewerIds))
        emit roomDisplayNameChanged(roomId, viewerId);
}

void RoomsDisplayNamesWatcher::dropRoom(qint64 roomId)
{
    const auto it = m_rooms.find(roomId);
    if (it == m_rooms.end())
        return;
    releaseLater(it->composition);
    m_rooms.erase(it);
}

qsizetype RoomsDisplayNamesWatcher::memberNamesToRelease() const
{
    qsizetype count = 0;
    for (const QMap<qint64, QString> &names : m_namesToRelease)
        count += names.size();
    return count;
}

void RoomsDisplayNamesWatcher::releaseLater(RoomDisplayNameComposition &composition)
{
    QMap<qint64, QString> names = composition.takeMemberNames();
    // Names held elsewhere too cost nothing to let go here.
    if (names.isEmpty() || !names.isDetached())
        return;
    m_namesToRelease.append(std::move(names));
    if (m_isReleasePosted)
        return;
    m_isReleasePosted = true;
    QMetaObject::invokeMethod(this, &RoomsDisplayNamesWatcher::releaseNextSlice, Qt::QueuedConnection);
}

void RoomsDisplayNamesWatcher::releaseNextSlice()
{
    m_isReleasePosted = false;
    qsizetype budget = SliceUsers;
    while (budget > 0 && !m_namesToRelease.isEmpty()) {
        QMap<qint64, QString> &names = m_namesToRelease.first();
        if (names.size() <= budget) {
            budget -= names.size();
            m_namesToRelease.removeFirst();
            continue;
        }
        auto it = names.begin();
        for (; budget > 0; --budget)
            it = names.erase(it);
    }
    if (m_namesToRelease.isEmpty())
        return;
    m_isReleasePosted = true;
    QMetaObject::invokeMethod(this, &RoomsDisplayNamesWatcher::releaseNextSlice, Qt::QueuedConnection);
}
