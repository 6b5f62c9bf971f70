#pragma once

#include "Attachment.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Sent to every connection of the members of the room after an attachment has changed: the
// whole attachment as stored after the change. Arguments: [ByteArray attachment (the
// single-attachment form of AttachmentSerializer)]. Zero bytes are a null attachment, which
// still makes a valid event.
class AttachmentChangedEvent : public NetworkMessage
{
public:
    AttachmentChangedEvent();
    explicit AttachmentChangedEvent(const Attachment &attachment);
    AttachmentChangedEvent(const AttachmentChangedEvent &other) = default;

    static AttachmentChangedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const Attachment &attachment() const { return m_attachment; }

private:
    Attachment m_attachment;
};

} // namespace client_server_protocol
