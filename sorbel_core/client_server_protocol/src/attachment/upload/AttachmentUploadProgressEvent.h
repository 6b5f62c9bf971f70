#pragma once

#include "core/NetworkMessage.h"

namespace client_server_protocol {

// How many bytes of an attachment's file the server holds, or has run through its own
// checksum calculation; sent to every connection of the members of the attachment's room. Arguments: [Int64
// attachment id, Int64 number of bytes done].
class AttachmentUploadProgressEvent : public NetworkMessage
{
public:
    AttachmentUploadProgressEvent();
    AttachmentUploadProgressEvent(qint64 attachmentId, qint64 numberOfBytesDone);
    AttachmentUploadProgressEvent(const AttachmentUploadProgressEvent &other) = default;

    static AttachmentUploadProgressEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 attachmentId() const { return m_attachmentId; }
    qint64 numberOfBytesDone() const { return m_numberOfBytesDone; }

private:
    qint64 m_attachmentId = 0;
    qint64 m_numberOfBytesDone = 0;
};

} // namespace client_server_protocol
