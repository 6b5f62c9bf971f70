#pragma once

#include "Attachment.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Sent to every connection of the members of the room after an attachment has been created:
// the attachment as stored. Arguments: [ByteArray attachment (the
// single-attachment form of AttachmentSerializer)]. Zero bytes are a null attachment, which
// still makes a valid event.
class AttachmentCreatedEvent : public NetworkMessage
{
public:
    AttachmentCreatedEvent();
    explicit AttachmentCreatedEvent(const Attachment &attachment);
    AttachmentCreatedEvent(const AttachmentCreatedEvent &other) = default;

    static AttachmentCreatedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const Attachment &attachment() const { return m_attachment; }

private:
    Attachment m_attachment;
};

} // namespace client_server_protocol
