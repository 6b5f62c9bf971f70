#pragma once

#include "FlatSet.h"
#include "UserPicture.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QtGlobal>

// Data access to the users' pictures, one per user. Every operation throws
// DataLayerException when the database fails.
class UserPictureDao
{
public:
    virtual ~UserPictureDao() = default;

    virtual void insertOrReplaceUserPicture(const UserPicture &userPicture) = 0;
    virtual void deleteUserPictureByUserId(qint64 userId) = 0;
    // The null picture when the user has none.
    virtual UserPicture selectUserPictureByUserId(qint64 userId) = 0;
    // SHA-1 over (user id, last modified) of the pictures of the users, ascending by user id,
    // each value as 8 little-endian bytes; users without a picture add nothing.
    virtual QByteArray selectLastModifiedByUserIds(const FlatSet<qint64> &userIds) = 0;
    // Adds to the checksum what selectLastModifiedByUserIds hashes for these users. The users cut
    // into ascending slices, each added in turn to one SHA-1, give selectLastModifiedByUserIds of
    // them all, so that a checksum over many users can be made a bounded slice at a time.
    virtual void addLastModifiedByUserIds(const FlatSet<qint64> &userIds, QCryptographicHash *checksum) = 0;
    // -1 when the user has no picture.
    virtual qint64 selectLastModifiedByUserId(qint64 userId) = 0;
    virtual qint64 selectUserPictureCount() = 0;
};
