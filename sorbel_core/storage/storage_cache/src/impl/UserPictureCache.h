#pragma once

#include "UserPictureDao.h"

#include <QString>

namespace storage_cache_impl {

// Pictures are large and rarely read: every operation goes straight to the database and
// nothing is kept in memory.
class UserPictureCache : public UserPictureDao
{
public:
    // The data-access object is not owned.
    explicit UserPictureCache(UserPictureDao *userPictureDao);
    UserPictureCache(const UserPictureCache &) = delete;
    UserPictureCache &operator=(const UserPictureCache &) = delete;

    void insertOrReplaceUserPicture(const UserPicture &userPicture) override;
    void deleteUserPictureByUserId(qint64 userId) override;
    UserPicture selectUserPictureByUserId(qint64 userId) override;
    QByteArray selectLastModifiedByUserIds(const FlatSet<qint64> &userIds) override;
    void addLastModifiedByUserIds(const FlatSet<qint64> &userIds, QCryptographicHash *checksum) override;
    qint64 selectLastModifiedByUserId(qint64 userId) override;
    qint64 selectUserPictureCount() override;

    // UserPictureCache[0], whatever is stored.
    QString toString() const;

private:
    UserPictureDao *m_userPictureDao;
};

} // namespace storage_cache_impl
