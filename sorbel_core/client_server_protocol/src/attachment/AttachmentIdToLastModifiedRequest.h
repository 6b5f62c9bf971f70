#pragma once

#include "EntityIdRange.h"
#include "core/Request.h"

namespace client_server_protocol {

// Asks for the last-modification time of every attachment of a room whose id lies in a
// range. Arguments: [Int32 request id, Int64 room id, Int64 first id, Int64 last id]. The
// range is taken as it comes (a first id above the last one included) and a decoded range
// is never null. Answered by AttachmentIdToLastModifiedResponse.
class AttachmentIdToLastModifiedRequest : public Request
{
public:
    AttachmentIdToLastModifiedRequest();
    AttachmentIdToLastModifiedRequest(
        qint32 requestId, qint64 roomId, const EntityIdRange &attachmentIdRange);
    AttachmentIdToLastModifiedRequest(const AttachmentIdToLastModifiedRequest &other) = default;

    static AttachmentIdToLastModifiedRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    const EntityIdRange &attachmentIdRange() const { return m_attachmentIdRange; }

private:
    qint64 m_roomId = 0;
    EntityIdRange m_attachmentIdRange;
};

} // namespace client_server_protocol
