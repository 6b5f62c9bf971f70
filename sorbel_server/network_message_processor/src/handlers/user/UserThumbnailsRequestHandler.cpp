/*
 * Collects the thumbnails for a list of user ids over several event-loop turns.
 * startAndDeleteLater sorts the ids into those the engine already has and those still to make.
 * makeNextBatch reads pictures and starts a pool task, whose done signal runs keepBatch, which
 * calls makeNextBatch again until the list is used up. m_thumbnails and m_nextToMake carry the
 * progress from one round to the next.
 */
#include "handlers/user/UserThumbnailsRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "concurrency/ThreadPriority.h"
#include "core/ResponseError.h"
#include "handlers/getters/IdListLimit.h"
#include "tasks/CreateUserThumbnailsTask.h"
#include "user_picture/UserThumbnailsResponse.h"

#include <QMetaMethod>
#include <QThreadPool>

namespace network_message_processor_impl {

UserThumbnailsRequestHandler::UserThumbnailsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void UserThumbnailsRequestHandler::startAndDeleteLater()
{
    const qsizetype idCount = m_request.userIds().size();
    // Refused before any lookup; a list of exactly MaxThumbnailIds still passes.
    if (idCount > IdListLimit::MaxThumbnailIds) {
        finalize(new client_server_protocol::UserThumbnailsResponse(m_request.requestId(),
            client_server_protocol::ResponseError(
                IdListLimit::tooManyIdsText(idCount, IdListLimit::MaxThumbnailIds))));
        return;
    }
    UserPictureEngine *pictures = server()->engine()->userPictureEngine();
    for (const qint64 id : m_request.userIds()) {
        if (const std::optional<QByteArray> made = pictures->madeUserThumbnailByUserId(id))
            m_thumbnails.insert(id, *made);
        else
            m_toMake.append(id);
    }
    makeNextBatch();
}

void UserThumbnailsRequestHandler::makeNextBatch()
{
    // Checked in every round, so a lost connection stops the work after the batch under way.
    // Whoever starts the handler must connect responseCreated first, or it ends here without an
    // answer.
    if (!isSignalConnected(QMetaMethod::fromSignal(&RequestHandler::responseCreated))) {
        // Nobody takes the answer any more (its connection went): the rest is not made.
        deleteLater();
        return;
    }
    Engine *engine = server()->engine();
    UserPictureEngine *pictures = engine->userPictureEngine();
    // Taken before the pictures are read and handed back with their thumbnails. Taken later, it
    // could label thumbnails of old pictures with a newer generation.
    const quint64 generation = pictures->userThumbnailGeneration();
    QList<CreateUserThumbnailsTask::Picture> batch;
    qsizetype batchBytes = 0;
    // The size is checked before a picture is added, so the last one may go past the limit: with 7
    // MiB gathered, a 5 MiB picture still joins and the batch ends at 12 MiB.
    while (m_nextToMake < m_toMake.size() && batchBytes < BatchBytes) {
        const qint64 id = m_toMake.at(m_nextToMake++);
        // Another request may have made it meanwhile.
        if (const std::optional<QByteArray> made = pictures->madeUserThumbnailByUserId(id)) {
            m_thumbnails.insert(id, *made);
            continue;
        }
        // Nothing is kept for ids without a user.
        if (engine->userEngine()->userByUserId(id).isNull()) {
            m_thumbnails.insert(id, QByteArray());
            continue;
        }
        const UserPicture picture = pictures->userPictureByUserId(id);
        if (picture.isNull()) {
            m_thumbnails.insert(id, QByteArray());
            // The empty result is kept as well, since having no picture is also a finished answer
            // for this user.
            pictures->keepUserThumbnail(id, QByteArray(), generation);
            continue;
        }
        batch.append({id, picture.imageData()});
        batchBytes += picture.imageData().size();
    }
    // With no picture gathered, batchBytes stayed 0, so the loop can only have ended at the end of
    // m_toMake: the map is complete.
    if (batch.isEmpty()) {
        finalize(new client_server_protocol::UserThumbnailsResponse(m_request.requestId(), m_thumbnails));
        return;
    }
    auto *task = new CreateUserThumbnailsTask(batch);
    // Emitted on a pool thread: queued to this handler's (the main) thread.
    connect(task, &CreateUserThumbnailsTask::done, this,
        [this, generation](const QMap<qint64, QByteArray> &made) { keepBatch(made, generation); });
    // Started after the connection is made, because the task may finish at once and its signal
    // would then be lost.
    ThreadPriority::startOnPool(QThreadPool::globalInstance(), task, ThreadPriority::Level::Bulk);
}

void UserThumbnailsRequestHandler::keepBatch(const QMap<qint64, QByteArray> &made, quint64 generation)
{
    UserPictureEngine *pictures = server()->engine()->userPictureEngine();
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        m_thumbnails.insert(it.key(), it.value());
        pictures->keepUserThumbnail(it.key(), it.value(), generation);
    }
    // The next batch starts only when this one is stored, so a request has at most one task on the
    // pool.
    makeNextBatch();
}

} // namespace network_message_processor_impl
