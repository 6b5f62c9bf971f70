#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for one summary checksum of the attachments of each room that the user is related
// to. Arguments: [Int32 request id, Int32 attachments per page]; the page size is read only
// from a list of exactly two elements, any other list gets DefaultAttachmentsPerPage.
// Answered by AttachmentSummaryChecksumsResponse.
class AttachmentSummaryChecksumsRequest : public Request
{
public:
    static constexpr qint32 DefaultAttachmentsPerPage = 10;

    AttachmentSummaryChecksumsRequest();
    AttachmentSummaryChecksumsRequest(qint32 requestId, qint32 attachmentsPerPage);
    AttachmentSummaryChecksumsRequest(const AttachmentSummaryChecksumsRequest &other) = default;

    static AttachmentSummaryChecksumsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint32 attachmentsPerPage() const { return m_attachmentsPerPage; }

private:
    qint32 m_attachmentsPerPage = 0;
};

} // namespace client_server_protocol
