/*
 * Turns a batch of picture bytes into thumbnails in one run and reports them together in a single
 * signal once the last is made.
 */
#include "tasks/CreateUserThumbnailsTask.h"

#include "UserThumbnail.h"

namespace network_message_processor_impl {

CreateUserThumbnailsTask::CreateUserThumbnailsTask(const QList<Picture> &pictures)
    : m_pictures(pictures)
{
    setAutoDelete(true);
}

void CreateUserThumbnailsTask::run()
{
    QMap<qint64, QByteArray> thumbnails;
    // A user listed twice keeps the later picture's thumbnail, because insert replaces the entry.
    for (const Picture &picture : m_pictures)
        thumbnails.insert(picture.userId, UserThumbnail::fromImageData(picture.imageData));
    emit done(thumbnails);
}

} // namespace network_message_processor_impl
