#pragma once

#include "EntityIdRange.h"
#include "EntityIdToLastModifiedMap.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a TextMessageIdToLastModifiedRequest: every text message of the room whose id
// lies in the requested range, with its last-modification time. Arguments: [Int32 request
// id, Int64 room id, Int64 first id, Int64 last id (the requested range), ByteArray map
// (the packed id-to-id form of NetworkMessageUtil)]. The response carries no error element
// and so cannot report a failure.
class TextMessageIdToLastModifiedResponse : public Response
{
public:
    TextMessageIdToLastModifiedResponse();
    TextMessageIdToLastModifiedResponse(qint32 requestId, qint64 roomId,
        const EntityIdRange &requestedTextMessageIdRange,
        const EntityIdToLastModifiedMap &textMessageIdToLastModifiedMap);
    TextMessageIdToLastModifiedResponse(const TextMessageIdToLastModifiedResponse &other) = default;

    static TextMessageIdToLastModifiedResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    const EntityIdRange &requestedTextMessageIdRange() const { return m_requestedTextMessageIdRange; }
    const EntityIdToLastModifiedMap &textMessageIdToLastModifiedMap() const
    {
        return m_textMessageIdToLastModifiedMap;
    }

private:
    qint64 m_roomId = 0;
    EntityIdRange m_requestedTextMessageIdRange;
    EntityIdToLastModifiedMap m_textMessageIdToLastModifiedMap;
};

} // namespace client_server_protocol
