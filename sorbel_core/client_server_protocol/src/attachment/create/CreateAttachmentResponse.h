#pragma once

#include "Attachment.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a CreateAttachmentRequest with the attachment as stored (its id, state and times),
// or with a null attachment when none was created. Arguments: [Int32 request id, ByteArray
// error, ByteArray attachment (the single-attachment form of AttachmentSerializer; a null
// attachment is zero bytes)], read in sequence.
class CreateAttachmentResponse : public Response
{
public:
    CreateAttachmentResponse();
    CreateAttachmentResponse(qint32 requestId, const Attachment &attachment);
    // A reply that also carries an error.
    CreateAttachmentResponse(qint32 requestId, const ResponseError &error, const Attachment &attachment);
    CreateAttachmentResponse(const CreateAttachmentResponse &other) = default;

    static CreateAttachmentResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const Attachment &attachment() const { return m_attachment; }

private:
    Attachment m_attachment;
};

} // namespace client_server_protocol
