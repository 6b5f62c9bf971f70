#pragma once

#include "FlatSet.h"
#include "UserPicture.h"
#include "UserPictureProperties.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QObject>
#include <QtGlobal>

#include <optional>

// The users' pictures and their 64 x 64 JPEG thumbnails.
// Reached through Engine; only the engine creates the implementation.
class UserPictureEngine : public QObject
{
public:
    explicit UserPictureEngine(QObject *parent)
        : QObject(parent)
    { }

    virtual void createOrUpdateUserPicture(const UserPicture &userPicture) = 0;
    virtual void createOrUpdateUserPicture(
        qint64 userId, const QByteArray &imageData, const UserPictureProperties &properties)
        = 0;
    virtual void deleteUserPictureByUserId(qint64 userId) = 0;
    virtual UserPicture userPictureByUserId(qint64 userId) = 0;
    // Empty when the user has no usable picture. Made on the calling thread when it is not
    // made yet.
    virtual QByteArray userThumbnailByUserId(qint64 userId) = 0;
    // The thumbnail made so far for the user (empty for a user without a usable picture), or
    // nothing when none is made yet.
    virtual std::optional<QByteArray> madeUserThumbnailByUserId(qint64 userId) = 0;
    // Moves on whenever a thumbnail made before may no longer show the stored picture: a
    // picture stored or removed, the thumbnails forgotten.
    virtual quint64 userThumbnailGeneration() = 0;
    // Keeps a thumbnail made elsewhere (see UserThumbnail) from the user's picture as it was
    // read at the generation given; nothing is kept when the generation has moved on since.
    virtual void keepUserThumbnail(qint64 userId, const QByteArray &thumbnail, quint64 generation) = 0;
    // SHA-1 over (user id, last modified) of the pictures of the users that have one.
    virtual QByteArray userPictureLastModifiedByUserIds(const FlatSet<qint64> &userIds) = 0;
    // Adds to the checksum what userPictureLastModifiedByUserIds hashes for these users: the users
    // cut into ascending slices, each added in turn, give the checksum of them all.
    virtual void addUserPictureLastModifiedByUserIds(
        const FlatSet<qint64> &userIds, QCryptographicHash *checksum)
        = 0;
    virtual qint64 userPictureLastModifiedByUserId(qint64 userId) = 0;
    virtual qint64 userPictureCount() = 0;
};
