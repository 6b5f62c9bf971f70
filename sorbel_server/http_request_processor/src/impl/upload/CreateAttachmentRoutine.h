#pragma once

#include "impl/upload/CreateEntityRoutine.h"
#include "impl/upload/UploadedFile.h"

#include <QPointer>

class Engine;
class FileHashCalculator;

namespace http_request_processor_impl {

class AttachmentFileCopier;

// Makes one uploaded file an attachment of a text message: creates the record through the
// protocol's create-attachment handler, copies the part into the attachment store on the
// thread pool, then has the stored file's SHA-1 computed on the thread pool while the room's
// members get upload-progress events, and settles the state: 15 when the declared SHA-1
// matches (or none was declared, the computed one is then stored), 13 when it differs.
class CreateAttachmentRoutine : public CreateEntityRoutine
{
    Q_OBJECT

public:
    CreateAttachmentRoutine(HttpRequestHandler *handler, SorbelHttpRequestContext *context, qint64 roomId,
        qint64 textMessageId, const UploadedFile &uploadedFile);

    void start() override;

    // -1 until the record exists.
    qint64 attachmentId() const { return m_attachmentId; }

protected:
    void onResponse(client_server_protocol::Response *response) override;
    void stopWork() override;

private:
    void onCopyFinished(bool isOk, const QString &errorString);
    void onHashProgress(qint64 bytesProcessed, qint64 bytesTotal);
    void onHashFinished(const QByteArray &result, const QString &errorString);
    Engine *engine() const;
    QString attachmentFilePath() const;

    qint64 m_roomId;
    qint64 m_textMessageId;
    UploadedFile m_uploadedFile;
    qint64 m_attachmentId = -1;
    QPointer<AttachmentFileCopier> m_copier;
    QPointer<FileHashCalculator> m_hashCalculator;
};

} // namespace http_request_processor_impl
