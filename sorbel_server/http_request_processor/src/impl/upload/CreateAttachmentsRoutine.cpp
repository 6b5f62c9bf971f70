/*
 * Works through the uploaded files with one child routine at a time, using start as both entry
 * point and loop step. The first error of a child becomes this routine's own and ends the run.
 */
#include "impl/upload/CreateAttachmentsRoutine.h"

#include "impl/upload/CreateAttachmentRoutine.h"

namespace http_request_processor_impl {

CreateAttachmentsRoutine::CreateAttachmentsRoutine(HttpRequestHandler *handler,
    SorbelHttpRequestContext *context, qint64 roomId, qint64 textMessageId,
    const UploadedFileList &uploadedFiles)
    : CreateEntityRoutine(handler, context)
    , m_roomId(roomId)
    , m_textMessageId(textMessageId)
    , m_uploadedFiles(uploadedFiles)
{ }

void CreateAttachmentsRoutine::start()
{
    if (hasReported())
        return;
    // With two files start runs three times: for index 0, for index 1, then 2 >= 2 reports
    // finished. An empty list finishes at once.
    if (m_nextFileIndex >= m_uploadedFiles.size()) {
        reportFinished();
        return;
    }
    auto *routine = new CreateAttachmentRoutine(
        handler(), context(), m_roomId, m_textMessageId, m_uploadedFiles.at(m_nextFileIndex++));
    connect(routine, &CreateEntityRoutine::errorOccured, this, &CreateAttachmentsRoutine::reportError);
    connect(routine, &CreateEntityRoutine::finished, this, &CreateAttachmentsRoutine::start);
    routine->start();
}

} // namespace http_request_processor_impl
