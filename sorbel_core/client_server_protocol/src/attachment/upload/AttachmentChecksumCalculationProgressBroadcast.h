#pragma once

#include "core/NetworkMessage.h"

namespace client_server_protocol {

// How many bytes of a file a client has run through its checksum calculation before the
// upload; the server passes it on to every connection of the members of the attachment's room. Arguments:
// [Int64 attachment id, Int64 number of bytes done].
class AttachmentChecksumCalculationProgressBroadcast : public NetworkMessage
{
public:
    AttachmentChecksumCalculationProgressBroadcast();
    AttachmentChecksumCalculationProgressBroadcast(qint64 attachmentId, qint64 numberOfBytesDone);
    AttachmentChecksumCalculationProgressBroadcast(
        const AttachmentChecksumCalculationProgressBroadcast &other)
        = default;

    static AttachmentChecksumCalculationProgressBroadcast fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 attachmentId() const { return m_attachmentId; }
    qint64 numberOfBytesDone() const { return m_numberOfBytesDone; }

private:
    qint64 m_attachmentId = 0;
    qint64 m_numberOfBytesDone = 0;
};

} // namespace client_server_protocol
