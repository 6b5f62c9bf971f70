#pragma once

#include "AttachmentUploadTaskState.h"

#include <QString>

// Records that the upload of one attachment's file is in progress; keyed by the attachment id.
class AttachmentUploadTask
{
public:
    // The null task: id 0, no path, Active.
    AttachmentUploadTask();
    AttachmentUploadTask(
        qint64 attachmentId, const QString &filePathName, const AttachmentUploadTaskState &state);

    QString toString() const;

    bool isNull() const { return m_isNull; }
    qint64 attachmentId() const { return m_attachmentId; }
    const QString &filePathName() const { return m_filePathName; }
    const AttachmentUploadTaskState &state() const { return m_state; }

    friend bool operator==(const AttachmentUploadTask &, const AttachmentUploadTask &) = default;

private:
    bool m_isNull = true;
    qint64 m_attachmentId = 0;
    QString m_filePathName;
    AttachmentUploadTaskState m_state = AttachmentUploadTaskState::Active;
};
