#pragma once

#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Sent to every connection of the members of the room after an attachment has been deleted.
// Arguments: [Int64 attachment id].
class AttachmentDeletedEvent : public NetworkMessage
{
public:
    AttachmentDeletedEvent();
    explicit AttachmentDeletedEvent(qint64 attachmentId);
    AttachmentDeletedEvent(const AttachmentDeletedEvent &other) = default;

    static AttachmentDeletedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 attachmentId() const { return m_attachmentId; }

private:
    qint64 m_attachmentId = 0;
};

} // namespace client_server_protocol
