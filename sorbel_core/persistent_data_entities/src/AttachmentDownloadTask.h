#pragma once

#include "AttachmentDownloadTaskState.h"

#include <QString>

// Records that the download of one attachment's file is in progress; keyed by the attachment id.
class AttachmentDownloadTask
{
public:
    // The null task: id 0, no path, Active.
    AttachmentDownloadTask();
    AttachmentDownloadTask(
        qint64 attachmentId, const QString &filePathName, const AttachmentDownloadTaskState &state);

    QString toString() const;

    bool isNull() const { return m_isNull; }
    qint64 attachmentId() const { return m_attachmentId; }
    const QString &filePathName() const { return m_filePathName; }
    const AttachmentDownloadTaskState &state() const { return m_state; }

    friend bool operator==(const AttachmentDownloadTask &, const AttachmentDownloadTask &) = default;

private:
    bool m_isNull = true;
    qint64 m_attachmentId = 0;
    QString m_filePathName;
    AttachmentDownloadTaskState m_state = AttachmentDownloadTaskState::Active;
};
