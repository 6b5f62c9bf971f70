/*
 * Stores user pictures and keeps the thumbnails made from them in memory by user id. A thumbnail
 * is made on first request, and writing or deleting a picture drops the user's entry and moves a
 * generation counter on. The counter serves callers that make a thumbnail themselves: they take
 * the generation before reading the picture and pass it to keepUserThumbnail, which accepts the
 * result only if the counter has not moved since. Changes and deletions are announced by an event
 * after the table has been written.
 */
#include "UserPictureEngineImpl.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "Storage.h"
#include "UserDao.h"
#include "UserEngine.h"
#include "UserPictureChangedEngineEvent.h"
#include "UserPictureDao.h"
#include "UserPictureDeletedEngineEvent.h"
#include "UserThumbnail.h"

#include <QDateTime>
#include <QDebug>

namespace engine_impl {

UserPictureEngineImpl::UserPictureEngineImpl(Storage *storage, Engine *engine)
    : UserPictureEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
{ }

void UserPictureEngineImpl::createOrUpdateUserPicture(const UserPicture &userPicture)
{
    // Entry and generation go before the user check, so even a refused call turns away thumbnails
    // still being made. That costs at most making one again.
    m_userThumbnailCache.remove(userPicture.userId());
    ++m_userThumbnailGeneration;
    if (m_storage->userDao()->selectUserByUserId(userPicture.userId()).isNull()) {
        qCritical() << EngineErrorText::userNotFoundByUserId(userPicture.userId());
        return;
    }
    m_storage->userPictureDao()->insertOrReplaceUserPicture(userPicture);
    UserPictureChangedEngineEvent event(userPicture.userId());
    emit engineEvent(event);
}

void UserPictureEngineImpl::createOrUpdateUserPicture(
    qint64 userId, const QByteArray &imageData, const UserPictureProperties &properties)
{
    m_userThumbnailCache.remove(userId);
    // An accepted call ends in the other overload, which moves the counter on again, say from 4 to
    // 6 in all. The size of the step does not matter, as the counter is only compared for
    // equality.
    ++m_userThumbnailGeneration;
    if (m_storage->userDao()->selectUserByUserId(userId).isNull()) {
        qCritical() << EngineErrorText::userNotFoundByUserId(userId);
        return;
    }
    const UserPicture stored = m_storage->userPictureDao()->selectUserPictureByUserId(userId);
    // Read once, so that a first picture gets the same value for both its times. A picture stored
    // at 5000 over one created at 1000 is passed 1000 and 5000.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A replaced picture keeps the creation time of the first one.
    createOrUpdateUserPicture(
        UserPicture(userId, imageData, properties, stored.isNull() ? now : stored.createdUtcMillis(), now));
}

void UserPictureEngineImpl::deleteUserPictureByUserId(qint64 userId)
{
    m_userThumbnailCache.remove(userId);
    ++m_userThumbnailGeneration;
    m_storage->userPictureDao()->deleteUserPictureByUserId(userId);
    // Announced whether or not there was a picture.
    UserPictureDeletedEngineEvent event(userId);
    emit engineEvent(event);
}

UserPicture UserPictureEngineImpl::userPictureByUserId(qint64 userId)
{
    return m_storage->userPictureDao()->selectUserPictureByUserId(userId);
}

QByteArray UserPictureEngineImpl::userThumbnailByUserId(qint64 userId)
{
    const auto cached = m_userThumbnailCache.constFind(userId);
    // The presence of an entry decides, not its content: an empty thumbnail is a hit as well and
    // saves reading the picture again.
    if (cached != m_userThumbnailCache.constEnd())
        return cached.value();
    // Nothing is remembered for ids without a user.
    if (m_engine->userEngine()->userByUserId(userId).isNull())
        return QByteArray();
    const UserPicture picture = userPictureByUserId(userId);
    const QByteArray thumbnail
        = picture.isNull() ? QByteArray() : UserThumbnail::fromImageData(picture.imageData());
    m_userThumbnailCache.insert(userId, thumbnail);
    return thumbnail;
}

std::optional<QByteArray> UserPictureEngineImpl::madeUserThumbnailByUserId(qint64 userId)
{
    // Looks in the cache only and makes nothing. Callers have to tell two answers apart: nullopt
    // means no thumbnail has been made yet, an empty array means the user was found to have no
    // usable picture.
    const auto cached = m_userThumbnailCache.constFind(userId);
    if (cached == m_userThumbnailCache.constEnd())
        return std::nullopt;
    return cached.value();
}

quint64 UserPictureEngineImpl::userThumbnailGeneration()
{
    return m_userThumbnailGeneration;
}

void UserPictureEngineImpl::keepUserThumbnail(qint64 userId, const QByteArray &thumbnail, quint64 generation)
{
    // A picture changed (or a turn was rolled back) since the picture was read: what was made
    // of it may show a picture that is no longer stored.
    if (generation != m_userThumbnailGeneration)
        return;
    m_userThumbnailCache.insert(userId, thumbnail);
}

QByteArray UserPictureEngineImpl::userPictureLastModifiedByUserIds(const FlatSet<qint64> &userIds)
{
    return m_storage->userPictureDao()->selectLastModifiedByUserIds(userIds);
}

void UserPictureEngineImpl::addUserPictureLastModifiedByUserIds(
    const FlatSet<qint64> &userIds, QCryptographicHash *checksum)
{
    m_storage->userPictureDao()->addLastModifiedByUserIds(userIds, checksum);
}

qint64 UserPictureEngineImpl::userPictureLastModifiedByUserId(qint64 userId)
{
    return m_storage->userPictureDao()->selectLastModifiedByUserId(userId);
}

qint64 UserPictureEngineImpl::userPictureCount()
{
    return m_storage->userPictureDao()->selectUserPictureCount();
}

void UserPictureEngineImpl::dropThumbnails()
{
    m_userThumbnailCache.clear();
    // Clearing alone would not be enough: a thumbnail still being made from a rolled-back picture
    // would pass the check in keepUserThumbnail and enter the emptied cache.
    ++m_userThumbnailGeneration;
}

} // namespace engine_impl
