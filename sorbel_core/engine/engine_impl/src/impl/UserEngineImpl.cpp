/*
 * Manages user accounts on top of the user table. Lookups go to the DAO, while create, update and
 * delete check the stored rows first, write, and then emit an engine event. In a non-GUI
 * application, an update that stores DeletionInProgress starts a timer; when it fires, the status
 * is read again and the account is deleted together with the rows that hang on it. Deletion works
 * through other engines as well as the DAOs, so the picture's and memberships' own events go out
 * before the user's. Refusals are only logged: callers get no return value and see no event.
 */
#include "UserEngineImpl.h"

#include "AttachmentDao.h"
#include "AttachmentDownloadTaskEngine.h"
#include "AttachmentUploadTaskEngine.h"
#include "Engine.h"
#include "EngineErrorText.h"
#include "EngineUtil.h"
#include "RoomEngine.h"
#include "RoomType.h"
#include "Storage.h"
#include "TextMessageDao.h"
#include "UserCreatedEngineEvent.h"
#include "UserDao.h"
#include "UserDeletedEngineEvent.h"
#include "UserPictureEngine.h"
#include "UserSessionSnapshot.h"
#include "UserSessionSnapshotDao.h"
#include "UserToRoomRelationDao.h"
#include "UserToRoomRelationEngine.h"
#include "UserUpdatedEngineEvent.h"

#include <QDebug>
#include <QList>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <limits>

namespace engine_impl {

UserEngineImpl::UserEngineImpl(Storage *storage, Engine *engine, std::chrono::milliseconds deletionDelay)
    : UserEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
    , m_deletionDelay(deletionDelay)
{ }

qint64 UserEngineImpl::nextUserId()
{
    return m_storage->userDao()->nextUserId();
}

void UserEngineImpl::createUser(const User &user)
{
    // The write below replaces a row with the same id, so the id has to be checked first. With
    // user 7 stored, a second create for 7 is logged, the stored row stays as it was and no event
    // goes out.
    if (!userByUserId(user.userId()).isNull()) {
        qCritical() << "User already exists with userId=" << user.userId();
        return;
    }
    // The user table keeps names unique: writing would fail, or replace the other account.
    if (isUserNameTakenByAnotherUser(user))
        return;
    m_storage->userDao()->insertOrReplaceUser(user);
    UserCreatedEngineEvent event(user.userId());
    emit engineEvent(event);
}

void UserEngineImpl::updateUser(const User &user)
{
    // Read before the write because the event carries both states, and the old one is gone from
    // the table once the row is replaced. The null check also keeps an update from creating an
    // account.
    const User oldUser = userByUserId(user.userId());
    if (oldUser.isNull()) {
        qCritical() << EngineErrorText::userNotFoundByUserId(user.userId());
        return;
    }
    if (isUserNameTakenByAnotherUser(user))
        return;
    m_storage->userDao()->insertOrReplaceUser(user);
    UserUpdatedEngineEvent event(user, oldUser);
    emit engineEvent(event);
    // Only a process without a GUI carries out the deletion; a GUI application just stores the
    // status. The timer is started after the write because the deferred check goes by the stored
    // status, not by the User passed in here.
    if (EngineUtil::isNonGuiApplication() && user.status() == UserStatus::DeletionInProgress)
        scheduleDeletion(user.userId());
}

bool UserEngineImpl::isUserNameTakenByAnotherUser(const User &user)
{
    // No holder of the name, or the user himself as holder, is no conflict, so an update may keep
    // its name. If user 7 holds "ops", saving user 7 as "ops" passes, while user 8 asking for
    // "ops" finds owner 7 and is refused.
    const User owner = userByUserName(user.userName());
    if (owner.isNull() || owner.userId() == user.userId())
        return false;
    qCritical() << "User already exists with userName=" << user.userName();
    return true;
}

void UserEngineImpl::scheduleDeletion(qint64 userId)
{
    // Every such update starts its own timer; none fires after the user engine is gone.
    QTimer::singleShot(m_deletionDelay, this, [this, userId] { deleteUserIfDeletionStillRequested(userId); });
}

// Gets the id alone, so it judges the row as it is when the timer fires. With two timers running
// for one user, the first deletes the account and the second finds no row and ends in the
// not-found message.
void UserEngineImpl::deleteUserIfDeletionStillRequested(qint64 userId)
{
    // The status may have been set back while the timer ran. A user that is gone already is
    // left to deleteUserByUserId, which reports it.
    const User user = userByUserId(userId);
    if (!user.isNull() && user.status() != UserStatus::DeletionInProgress) {
        qInfo().noquote() << "User deletion cancelled, the status is no longer DeletionInProgress:"
                          << user.toString();
        return;
    }
    deleteUserByUserId(userId);
}

void UserEngineImpl::deleteUserByUserId(qint64 userId)
{
    // Held for the whole method: the log lines at the end still need the values when the row is
    // gone.
    const User user = userByUserId(userId);
    if (user.isNull()) {
        qCritical() << EngineErrorText::userNotFoundByUserId(userId);
        return;
    }
    qDebug().noquote() << "Starting to delete a user:" << user.toString();
    // Gathered before any membership goes.
    const FlatSet<qint64> usersToNotify = adminAndCoMemberUserIdsByUserId(userId);
    AttachmentDao *attachmentDao = m_storage->attachmentDao();
    // Read while the attachment rows still exist: the ids select the upload and download tasks to
    // delete, and the final event hands them to its listeners.
    const FlatSet<qint64> attachmentIds(attachmentDao->selectAttachmentIdsByUserId(userId));

    // Rows that refer to a row go before it: tasks, attachments, messages, rooms, memberships,
    // the picture, the user.
    m_engine->attachmentUploadTaskEngine()->deleteAttachmentUploadTasksByAttachmentIds(attachmentIds);
    m_engine->attachmentDownloadTaskEngine()->deleteAttachmentDownloadTasksByAttachmentIds(attachmentIds);
    attachmentDao->deleteAttachmentsByUserId(userId);
    m_storage->textMessageDao()->deleteTextMessagesByUserId(userId);
    RoomEngine *roomEngine = m_engine->roomEngine();
    // Only rooms of type Private are deleted as a whole. Rooms of other types stay, and the user
    // just loses his membership in them in the next step.
    for (const qint64 roomId : roomEngine->roomIdsByUserIdAndRoomType(userId, RoomType::Private))
        roomEngine->deleteRoomByRoomId(roomId);
    m_engine->userToRoomRelationEngine()->deleteUserToRoomRelationsByUserId(userId);
    // Goes through the picture engine rather than the picture DAO, so that the cached thumbnail is
    // dropped and the picture's own deletion event is emitted too.
    m_engine->userPictureEngine()->deleteUserPictureByUserId(userId);
    // Kept sessions of the user (a phone, a browser) refer to the user's row as well.
    UserSessionSnapshotDao *snapshotDao = m_storage->userSessionSnapshotDao();
    for (const UserSessionSnapshotRow &row :
        snapshotDao->selectUserSessionSnapshotsByUserId(userId, std::numeric_limits<qint64>::min()))
        snapshotDao->deleteUserSessionSnapshotByUserSessionId(row.snapshot.userSessionId());
    UserDao *userDao = m_storage->userDao();
    userDao->deleteUserByUserId(userId);

    // The row is read back, and the deletion is announced only when the table really no longer has
    // the user.
    if (!userDao->selectUserByUserId(userId).isNull()) {
        qCritical().noquote() << "Cannot delete user:" << user.toString();
        return;
    }
    qDebug().noquote() << "User deleted successfully:" << user.toString();
    // The event has to bring the attachment ids and the recipients along, since the rows they were
    // read from have been deleted by now.
    UserDeletedEngineEvent event(userId, attachmentIds, usersToNotify);
    emit engineEvent(event);
}

UserSet UserEngineImpl::allUsers()
{
    return m_storage->userDao()->selectAllUsers();
}

bool UserEngineImpl::hasAnyUser()
{
    return m_storage->userDao()->hasAnyUser();
}

UserSet UserEngineImpl::usersAfterUserId(qint64 afterUserId, int limit)
{
    return m_storage->userDao()->selectUsersAfterUserId(afterUserId, limit);
}

User UserEngineImpl::userByUserId(qint64 userId)
{
    return m_storage->userDao()->selectUserByUserId(userId);
}

User UserEngineImpl::peekUserByUserId(qint64 userId)
{
    return m_storage->userDao()->peekUserByUserId(userId);
}

User UserEngineImpl::userByUserName(const QString &userName)
{
    return m_storage->userDao()->selectUserByUserName(userName);
}

UserSet UserEngineImpl::usersByUserIds(const FlatSet<qint64> &userIds)
{
    UserDao *userDao = m_storage->userDao();
    QList<User> users;
    users.reserve(userIds.size());
    for (const qint64 userId : userIds) {
        const User user = userDao->selectUserByUserId(userId);
        // Ids without a stored user are left out, so the result can be smaller than the request:
        // for 3, 5 and 9 with 5 deleted, it holds users 3 and 9. An empty id set gives an empty
        // result.
        if (!user.isNull())
            users.append(user);
    }
    return UserSet(users);
}

UserSet UserEngineImpl::usersByRoomId(qint64 roomId)
{
    // Costs one user read per member on top of the membership query. Where the ids are enough,
    // userIdsByRoomId avoids reading the users.
    return usersByUserIds(userIdsByRoomId(roomId));
}

FlatSet<qint64> UserEngineImpl::userIdsByRoomId(qint64 roomId)
{
    return m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId).userIds();
}

FlatSet<qint64> UserEngineImpl::adminUserIds()
{
    return m_storage->userDao()->selectUsersByIsAdmin(true).userIds();
}

FlatSet<qint64> UserEngineImpl::adminAndCoMemberUserIdsByUserId(qint64 userId)
{
    const FlatSet<qint64> adminIds = adminUserIds();
    // Through the membership engine, which counts what whole co-member sets hand out.
    const FlatSet<qint64> coMemberIds = m_engine->userToRoomRelationEngine()->coMemberUserIdsByUserId(userId);
    // Both ascend: one merge, each id once, rather than a sort of the co-members of a room of the
    // whole organisation.
    QList<qint64> userIds;
    // The sum is the largest size the union can reach, when no admin is a co-member. Admins 1 and
    // 4 with co-members 4 and 6 reserve four places and give 1, 4, 6.
    userIds.reserve(adminIds.size() + coMemberIds.size());
    std::set_union(adminIds.begin(), adminIds.end(), coMemberIds.begin(), coMemberIds.end(),
        std::back_inserter(userIds));
    return FlatSet<qint64>(userIds);
}

} // namespace engine_impl
