#pragma once

#include "impl/upload/CreateEntityRoutine.h"
#include "impl/upload/UploadedFile.h"

#include <QList>
#include <QString>

namespace http_request_processor_impl {

// Shares a text and files into rooms, strictly one room after another: each room gets its
// own text message and its own copy of every file. An error stops the chain; the rooms done
// before keep their messages and attachments.
class CreateTextMessagesRoutine : public CreateEntityRoutine
{
    Q_OBJECT

public:
    CreateTextMessagesRoutine(HttpRequestHandler *handler, SorbelHttpRequestContext *context,
        const QList<qint64> &roomIds, const QString &text, const UploadedFileList &uploadedFiles);

    void start() override;

private:
    void onTextMessageCreated(qint64 roomId, qint64 textMessageId);
    void startNextRoom();

    QList<qint64> m_roomIds;
    QString m_text;
    UploadedFileList m_uploadedFiles;
    qsizetype m_nextRoomIndex = 0;
};

} // namespace http_request_processor_impl
