#pragma once

#include "UserPictureDao.h"

namespace storage_impl {

class DaoContext;

// Table USER_PICTURE.
class UserPictureDaoImpl : public UserPictureDao
{
public:
    // Creates the table when missing.
    explicit UserPictureDaoImpl(DaoContext *daoContext);

    void insertOrReplaceUserPicture(const UserPicture &userPicture) override;
    void deleteUserPictureByUserId(qint64 userId) override;
    UserPicture selectUserPictureByUserId(qint64 userId) override;
    QByteArray selectLastModifiedByUserIds(const FlatSet<qint64> &userIds) override;
    void addLastModifiedByUserIds(const FlatSet<qint64> &userIds, QCryptographicHash *checksum) override;
    qint64 selectLastModifiedByUserId(qint64 userId) override;
    qint64 selectUserPictureCount() override;

private:
    DaoContext *m_daoContext;
};

} // namespace storage_impl
