#pragma once

#include "EntityIdRange.h"
#include "core/Request.h"

namespace client_server_protocol {

// Asks for the last-modification time of every text message of a room whose id lies in an
// inclusive range. Arguments: [Int32 request id, Int64 room id, Int64 first id, Int64 last
// id]; the range is taken as it comes (a first id above the last one included). Answered by
// TextMessageIdToLastModifiedResponse.
class TextMessageIdToLastModifiedRequest : public Request
{
public:
    // The null request: room id 0, the null range.
    TextMessageIdToLastModifiedRequest();
    TextMessageIdToLastModifiedRequest(
        qint32 requestId, qint64 roomId, const EntityIdRange &textMessageIdRange);
    TextMessageIdToLastModifiedRequest(const TextMessageIdToLastModifiedRequest &other) = default;

    static TextMessageIdToLastModifiedRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    const EntityIdRange &textMessageIdRange() const { return m_textMessageIdRange; }

private:
    qint64 m_roomId = 0;
    EntityIdRange m_textMessageIdRange;
};

} // namespace client_server_protocol
