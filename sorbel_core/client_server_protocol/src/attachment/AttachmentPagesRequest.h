#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for the attachments of a room cut into pages of ids, one checksum a page. Arguments:
// [Int32 request id, Int64 room id, Int32 attachments per page]; the page size is read only
// from a list of exactly three elements, any other list gets DefaultAttachmentsPerPage.
// Answered by AttachmentPagesResponse.
class AttachmentPagesRequest : public Request
{
public:
    static constexpr qint32 DefaultAttachmentsPerPage = 10;

    AttachmentPagesRequest();
    AttachmentPagesRequest(qint32 requestId, qint64 roomId, qint32 attachmentsPerPage);
    AttachmentPagesRequest(const AttachmentPagesRequest &other) = default;

    static AttachmentPagesRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    qint32 attachmentsPerPage() const { return m_attachmentsPerPage; }

private:
    qint64 m_roomId = 0;
    qint32 m_attachmentsPerPage = 0;
};

} // namespace client_server_protocol
