#pragma once

#include "FlatSet.h"
#include "UserPicture.h"
#include "UserPictureProperties.h"

#include <QByteArray>
#include <QObject>
#include <QtGlobal>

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
    // Empty when the user has no usable picture.
    virtual QByteArray userThumbnailByUserId(qint64 userId) = 0;
    // SHA-1 over (user id, last modified) of the pictures of the users that have one.
    virtual QByteArray userPictureLastModifiedByUserIds(const FlatSet<qint64> &userIds) = 0;
    virtual qint64 userPictureLastModifiedByUserId(qint64 userId) = 0;
    virtual qint64 userPictureCount() = 0;
};
