#pragma once

#include "UserPictureEngine.h"

#include <QHash>

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

class UserPictureEngineImpl : public UserPictureEngine
{
    Q_OBJECT

public:
    // The engine becomes the parent; neither pointer is owned.
    UserPictureEngineImpl(Storage *storage, Engine *engine);

    void createOrUpdateUserPicture(const UserPicture &userPicture) override;
    void createOrUpdateUserPicture(
        qint64 userId, const QByteArray &imageData, const UserPictureProperties &properties) override;
    void deleteUserPictureByUserId(qint64 userId) override;
    UserPicture userPictureByUserId(qint64 userId) override;
    QByteArray userThumbnailByUserId(qint64 userId) override;
    std::optional<QByteArray> madeUserThumbnailByUserId(qint64 userId) override;
    quint64 userThumbnailGeneration() override;
    void keepUserThumbnail(qint64 userId, const QByteArray &thumbnail, quint64 generation) override;
    QByteArray userPictureLastModifiedByUserIds(const FlatSet<qint64> &userIds) override;
    void addUserPictureLastModifiedByUserIds(
        const FlatSet<qint64> &userIds, QCryptographicHash *checksum) override;
    qint64 userPictureLastModifiedByUserId(qint64 userId) override;
    qint64 userPictureCount() override;

    // Forgets every thumbnail made so far: after a rolled-back turn some may show a picture
    // that was never committed.
    void dropThumbnails();

signals:
    void engineEvent(const EngineEvent &event);

private:
    Storage *m_storage;
    Engine *m_engine;
    // Thumbnails made so far; an empty value records a user without a usable picture. A
    // change of the user's picture drops the entry.
    QHash<qint64, QByteArray> m_userThumbnailCache;
    // Moves on with every change that drops entries of the cache.
    quint64 m_userThumbnailGeneration = 0;
};

} // namespace engine_impl
