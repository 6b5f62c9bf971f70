#pragma once

#include "AttachmentProperties.h"
#include "AttachmentState.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The record of one file attached to a text message: its message and room, the file's name,
// announced size and checksum, the upload stage, properties and times. The file's bytes live
// in the attachment file store. The default constructor gives the null attachment.
class Attachment
{
public:
    Attachment() = default;
    Attachment(qint64 attachmentId, qint64 textMessageId, qint64 roomId,
        const AttachmentState &attachmentState, const QString &fileName, qint64 fileSize,
        const QByteArray &fileChecksum, const AttachmentProperties &properties, qint64 createdUtcMillis,
        qint64 lastModifiedUtcMillis);

    bool isNull() const { return m_isNull; }
    qint64 attachmentId() const { return m_attachmentId; }
    qint64 textMessageId() const { return m_textMessageId; }
    qint64 roomId() const { return m_roomId; }
    const AttachmentState &attachmentState() const { return m_attachmentState; }
    const QString &fileName() const { return m_fileName; }
    qint64 fileSize() const { return m_fileSize; }
    // The raw checksum bytes that the client announced.
    const QByteArray &fileChecksum() const { return m_fileChecksum; }
    const AttachmentProperties &properties() const { return m_properties; }
    qint64 createdUtcMillis() const { return m_createdUtcMillis; }
    qint64 lastModifiedUtcMillis() const { return m_lastModifiedUtcMillis; }

    // Equal id, message and room: an update keeps the row's keys.
    bool hasSameDatabaseKeys(const Attachment &other) const;

    void setAttachmentState(const AttachmentState &attachmentState) { m_attachmentState = attachmentState; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    void setProperties(const AttachmentProperties &properties) { m_properties = properties; }
    void setLastModifiedUtcMillis(qint64 lastModifiedUtcMillis)
    {
        m_lastModifiedUtcMillis = lastModifiedUtcMillis;
    }

    QString toString() const;

    friend bool operator==(const Attachment &a, const Attachment &b);
    friend bool operator!=(const Attachment &a, const Attachment &b) { return !(a == b); }

private:
    bool m_isNull = true;
    qint64 m_attachmentId = 0;
    qint64 m_textMessageId = 0;
    qint64 m_roomId = 0;
    AttachmentState m_attachmentState = AttachmentState::UploadFromClientToServerInProgress;
    QString m_fileName;
    qint64 m_fileSize = 0;
    QByteArray m_fileChecksum;
    AttachmentProperties m_properties;
    qint64 m_createdUtcMillis = 0;
    qint64 m_lastModifiedUtcMillis = 0;
};
