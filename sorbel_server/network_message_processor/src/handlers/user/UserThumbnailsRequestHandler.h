#pragma once

#include "RequestHandler.h"
#include "user_picture/UserThumbnailsRequest.h"

#include <QByteArray>
#include <QList>
#include <QMap>

namespace network_message_processor_impl {

// The 64 x 64 thumbnail of every requested user, an empty one for a user without a picture or
// without an account. Thumbnails made before come from the engine; the others are made from
// the stored pictures on the thread pool, a batch at a time, and kept by the engine. The
// pictures are read on the main thread, a batch of at most BatchBytes (or one picture) at a
// time, so that a request holds at most that much of them while its thumbnails are made.
class UserThumbnailsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UserThumbnailsRequest;

    static constexpr qsizetype BatchBytes = 8 * 1024 * 1024;

    explicit UserThumbnailsRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    // Reads the pictures of the next batch and has their thumbnails made on the pool; answers
    // once no thumbnail is left to make.
    void makeNextBatch();
    void keepBatch(const QMap<qint64, QByteArray> &made, quint64 generation);

    RequestType m_request;
    QMap<qint64, QByteArray> m_thumbnails;
    // The requested users whose thumbnails were not made yet, and the first not looked at.
    QList<qint64> m_toMake;
    qsizetype m_nextToMake = 0;
};

} // namespace network_message_processor_impl
