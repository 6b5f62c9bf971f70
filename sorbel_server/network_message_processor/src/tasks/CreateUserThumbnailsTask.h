#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRunnable>
#include <QtGlobal>

namespace network_message_processor_impl {

// Makes the thumbnails of users' pictures (see UserThumbnail) on a thread of the global pool,
// working on its own (implicitly shared) copies of the pictures' bytes only. The pool deletes
// the task after run; the thumbnails go with done to whoever is connected (queued to the main
// thread).
class CreateUserThumbnailsTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    struct Picture
    {
        qint64 userId = 0;
        QByteArray imageData;
    };

    explicit CreateUserThumbnailsTask(const QList<Picture> &pictures);

    void run() override;

signals:
    // The thumbnail of every picture by its user's id; empty for bytes that are no image the
    // decoder accepts.
    void done(const QMap<qint64, QByteArray> &thumbnails);

private:
    const QList<Picture> m_pictures;
};

} // namespace network_message_processor_impl
