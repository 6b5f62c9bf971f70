#pragma once

#include "EntityPageList.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers an AttachmentPagesRequest: the room's attachments as (id, last-modified) pairs in
// id order, cut into pages with one checksum each. Arguments: [Int32 request id, Int64 room
// id, ByteArray pages (the page-list form of NetworkMessageUtil)]. The response carries no
// error element and so cannot report a failure; the null response has room id -1.
class AttachmentPagesResponse : public Response
{
public:
    AttachmentPagesResponse();
    AttachmentPagesResponse(qint32 requestId, qint64 roomId, const EntityPageList &attachmentPages);
    AttachmentPagesResponse(const AttachmentPagesResponse &other) = default;

    static AttachmentPagesResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    const EntityPageList &attachmentPages() const { return m_attachmentPages; }

private:
    qint64 m_roomId = -1;
    EntityPageList m_attachmentPages;
};

} // namespace client_server_protocol
