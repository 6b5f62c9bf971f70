#pragma once

#include "impl/upload/CreateEntityRoutine.h"
#include "impl/upload/UploadedFile.h"

namespace http_request_processor_impl {

// Makes each uploaded file an attachment of one text message, strictly one after another in
// part order: the next file starts only when the previous one is stored and verified.
class CreateAttachmentsRoutine : public CreateEntityRoutine
{
    Q_OBJECT

public:
    CreateAttachmentsRoutine(HttpRequestHandler *handler, SorbelHttpRequestContext *context, qint64 roomId,
        qint64 textMessageId, const UploadedFileList &uploadedFiles);

    void start() override;

private:
    qint64 m_roomId;
    qint64 m_textMessageId;
    UploadedFileList m_uploadedFiles;
    qsizetype m_nextFileIndex = 0;
};

} // namespace http_request_processor_impl
