#pragma once

#include "AttachmentSet.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers an AttachmentsRequest with the attachments of the requested ids. Arguments: [Int32
// request id, ByteArray attachments (the set form of AttachmentSerializer, ascending id)].
// The response carries no error element and so cannot report a failure; it prints only the
// number of attachments.
class AttachmentsResponse : public Response
{
public:
    AttachmentsResponse();
    AttachmentsResponse(qint32 requestId, const AttachmentSet &attachments);
    AttachmentsResponse(const AttachmentsResponse &other) = default;

    static AttachmentsResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const AttachmentSet &attachments() const { return m_attachments; }

private:
    AttachmentSet m_attachments;
};

} // namespace client_server_protocol
