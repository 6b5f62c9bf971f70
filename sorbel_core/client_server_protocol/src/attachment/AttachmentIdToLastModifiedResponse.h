#pragma once

#include "EntityIdRange.h"
#include "EntityIdToLastModifiedMap.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers an AttachmentIdToLastModifiedRequest: every attachment of the room whose id lies
// in the requested range, with its last-modification time. Arguments: [Int32 request id,
// Int64 room id, Int64 first id, Int64 last id (the requested range), ByteArray map (the
// packed id-to-id form of NetworkMessageUtil)]. The response carries no error element and so
// cannot report a failure.
class AttachmentIdToLastModifiedResponse : public Response
{
public:
    AttachmentIdToLastModifiedResponse();
    AttachmentIdToLastModifiedResponse(qint32 requestId, qint64 roomId,
        const EntityIdRange &requestedAttachmentIdRange,
        const EntityIdToLastModifiedMap &attachmentIdToLastModifiedMap);
    AttachmentIdToLastModifiedResponse(const AttachmentIdToLastModifiedResponse &other) = default;

    static AttachmentIdToLastModifiedResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    const EntityIdRange &requestedAttachmentIdRange() const { return m_requestedAttachmentIdRange; }
    const EntityIdToLastModifiedMap &attachmentIdToLastModifiedMap() const
    {
        return m_attachmentIdToLastModifiedMap;
    }

private:
    qint64 m_roomId = 0;
    EntityIdRange m_requestedAttachmentIdRange;
    EntityIdToLastModifiedMap m_attachmentIdToLastModifiedMap;
};

} // namespace client_server_protocol
