#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for the text message pages of one room. Arguments: [Int32 request id, Int64 room id,
// Int32 entries per page]; the page size is read only from a list of exactly three elements
// and is 10 otherwise. Always written with all three. Answered by TextMessagePagesResponse.
class TextMessagePagesRequest : public Request
{
public:
    static constexpr qint32 DefaultTextMessagesPerPage = 10;

    TextMessagePagesRequest();
    TextMessagePagesRequest(qint32 requestId, qint64 roomId, qint32 textMessagesPerPage);
    TextMessagePagesRequest(const TextMessagePagesRequest &other) = default;

    static TextMessagePagesRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    qint32 textMessagesPerPage() const { return m_textMessagesPerPage; }

private:
    qint64 m_roomId = 0;
    qint32 m_textMessagesPerPage = 0;
};

} // namespace client_server_protocol
