/*
 * Posts one text to a list of rooms by chaining child routines: start() takes the next room and
 * creates its message, onTextMessageCreated() adds the files to that message, and startNextRoom()
 * queues start() again. The room index carries the progress from one turn to the next.
 */
#include "impl/upload/CreateTextMessagesRoutine.h"

#include "impl/upload/CreateAttachmentsRoutine.h"
#include "impl/upload/CreateTextMessageRoutine.h"

namespace http_request_processor_impl {

CreateTextMessagesRoutine::CreateTextMessagesRoutine(HttpRequestHandler *handler,
    SorbelHttpRequestContext *context, const QList<qint64> &roomIds, const QString &text,
    const UploadedFileList &uploadedFiles)
    : CreateEntityRoutine(handler, context)
    , m_roomIds(roomIds)
    , m_text(text)
    , m_uploadedFiles(uploadedFiles)
{ }

void CreateTextMessagesRoutine::start()
{
    if (hasReported())
        return;
    // An empty list of rooms finishes here at once, without an error. With two rooms, the third
    // call finds index 2 and reports the end.
    if (m_nextRoomIndex >= m_roomIds.size()) {
        reportFinished();
        return;
    }
    // The index moves on before the routine starts, so no later call of start() takes this room
    // again.
    const qint64 roomId = m_roomIds.at(m_nextRoomIndex++);
    auto *routine = new CreateTextMessageRoutine(handler(), context(), roomId, m_text);
    connect(routine, &CreateEntityRoutine::errorOccured, this, &CreateTextMessagesRoutine::reportError);
    // Connected before the routine starts: a signal emitted during its start() would otherwise be
    // lost and the chain would stand still.
    connect(routine, &CreateEntityRoutine::finished, this,
        [this, routine, roomId] { onTextMessageCreated(roomId, routine->textMessageId()); });
    routine->start();
}

void CreateTextMessagesRoutine::onTextMessageCreated(qint64 roomId, qint64 textMessageId)
{
    if (m_uploadedFiles.isEmpty()) {
        startNextRoom();
        return;
    }
    auto *routine
        = new CreateAttachmentsRoutine(handler(), context(), roomId, textMessageId, m_uploadedFiles);
    connect(routine, &CreateEntityRoutine::errorOccured, this, &CreateTextMessagesRoutine::reportError);
    connect(routine, &CreateEntityRoutine::finished, this, &CreateTextMessagesRoutine::startNextRoom);
    routine->start();
}

void CreateTextMessagesRoutine::startNextRoom()
{
    // On the next turn: a long list of rooms without files does not nest one call per room.
    QMetaObject::invokeMethod(this, &CreateTextMessagesRoutine::start, Qt::QueuedConnection);
}

} // namespace http_request_processor_impl
