#pragma once

#include "FlatSet.h"
#include "core/Request.h"

namespace client_server_protocol {

// Asks for text messages by id. Arguments: [Int32 request id, ByteArray ids packed back to
// back, 8 bytes each, little-endian]; a decoded request holds the ids ascending without
// duplicates (1 to 7 bytes left over are ignored). Its print form shows the number of ids.
// Answered by TextMessagesResponse.
class TextMessagesRequest : public Request
{
public:
    TextMessagesRequest();
    TextMessagesRequest(qint32 requestId, const FlatSet<qint64> &textMessageIds);
    TextMessagesRequest(const TextMessagesRequest &other) = default;

    static TextMessagesRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const FlatSet<qint64> &textMessageIds() const { return m_textMessageIds; }

private:
    FlatSet<qint64> m_textMessageIds;
};

} // namespace client_server_protocol
